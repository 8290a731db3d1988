// Steps of Path Two and of the full build that follow the compile and are built
// in their own pieces: names and attributes, traffic rules and the one-way pass,
// right-turn weights, and the toll IC marking.
#pragma once

#include "kvr_types.h"

namespace kvr {

int FinishNodeAttribute(HWND owner, const char *ini);
int FinishNodeName(HWND owner, const char *ini);
int FinishLinkName(HWND owner, const char *ini);
int AddTrafficRules(HWND owner, const char *ini);
// The one-way pass over a network folder. With show_bar nonzero (the road-network
// library's resume of the pass, under its own dialog) it also moves the bar and
// stops on Cancel there.
int AddOneWayInfo(HWND owner, int show_bar, const char *network_folder);
int CreateRightTurnWeight(HWND owner, const char *ini);
// 1 when the toll data of the network folder is complete.
int IsPayDataExist(const char *network_folder);
int SetLinkICFlag(const char *network_folder);

// Path One of either source format into the work files and linkdef.dat.
int RunPathOneKvr(HWND window, const char *ini);
int RunPathOneMsr(HWND window, const char *ini);

}  // namespace kvr
