/* A host application in plain C, using the suite the way a host would: builds the
 * bundled sample road network from its KVR source files, loads it through the
 * host library and prints a few routes by time and by distance, one route's road
 * points and its shape as a MIF/MID pair (route.mif in the sample folder).
 *
 * Usage: sample_host <folder holding kvrbuild.ini and the source files>
 * The build writes the network into <folder>/network. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Isogon32.h"
#include "KVRCMP40.h"
#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "WEQ40.h"

#define MAX_CODES 100000

static double codes[MAX_CODES];

/* The road-point codes of the sample, from the first column of nodes.csv. */
static int read_codes(const char *path) {
    FILE *f = fopen(path, "rb");
    char line[1024];
    int n = 0;
    if (f == NULL) return 0;
    while (n < MAX_CODES && fgets(line, sizeof line, f) != NULL) {
        char *end = NULL;
        double code = strtod(line, &end);
        if (end != line && *end == ',') codes[n++] = code;
    }
    fclose(f);
    return n;
}

static void print_versions(void) {
    char text[64] = "";
    int32_t lib = KVR_ADMN_GetLibVersion(text);
    printf("%s (%d)\n", text, lib);
    KVR_CMP_GetLibVersion(text);
    printf("%s (%d)\n", text, KVR_CMP_GetLibVersion(NULL));
    printf("WEQ40 version %d\n", WEQ_GetLibVersion());
    printf("KVRDIS40 version %d, dialogs version %d\n", KVR_DIS_GetKVRDISVersion(), QOB_GetLibVersion());
    printf("Isogon32 version %d\n", PLGN_GetLibVersion());
}

/* A road-point code as the host library's pair: prefecture and id. */
static void split_code(double code, int16_t *pref, int32_t *id) {
    long long whole = (long long)code;
    *pref = (int16_t)(whole / 1000000000000LL);
    *id = (int32_t)(whole % 1000000000000LL);
}

static void print_route(double from, double to) {
    int16_t from_pref, to_pref;
    int32_t from_id, to_id;
    split_code(from, &from_pref, &from_id);
    split_code(to, &to_pref, &to_id);
    printf("%014.0f -> %014.0f: ", from, to);
    if (KVR_DIS_CalcRoute(from_pref, from_id, to_pref, to_id, 0) != 1) {
        printf("no route calculated\n");
        return;
    }
    int32_t dsec = KVR_DIS_GetCalcDSecTime(to_pref, to_id);
    if (dsec < 0) {
        printf("not reachable\n");
        return;
    }
    printf("fastest %d min %d.%d s, %d m", dsec / 600, dsec % 600 / 10, dsec % 10,
           KVR_DIS_GetCalcDistance(to_pref, to_id));
    if (KVR_DIS_CalcRouteDist(from_pref, from_id, to_pref, to_id, 0) == 1)
        printf("; shortest %d m", KVR_DIS_GetCalcDistance(to_pref, to_id));
    printf("\n");
}

/* The road points of the fastest route, listed eight at a time: each further
 * page starts with the last point of the page before it. Then the route's shape
 * as a MIF/MID pair, when the network has link shapes. */
static void print_route_nodes(double from, double to, const char *mif) {
    int16_t from_pref, to_pref;
    int32_t from_id, to_id;
    split_code(from, &from_pref, &from_id);
    split_code(to, &to_pref, &to_id);
    if (KVR_DIS_CalcRoute(from_pref, from_id, to_pref, to_id, 0) != 1) return;
    printf("route %014.0f -> %014.0f:", from, to);
    double page[8];
    int32_t more = 1, first = 1;
    for (int32_t call = 0; more == 1; call++) {
        int32_t count = 8;
        more = KVR_DIS_GetCalcRouteNode(to_pref, to_id, &count, page, call);
        if (more == 2) break;
        for (int32_t i = first ? 0 : 1; i < count; i++) printf(" %014.0f", page[i]);
        first = 0;
    }
    printf("\n");
    if (KVR_DIS_IsDetailRouteExist() != 1)
        printf("no link shapes for a route detail\n");
    else if (KVR_DIS_GetCalcRouteDetailMIF(to_pref, to_id, mif) == 1)
        printf("route detail of %d points written to %s\n", KVR_DIS_CountCalcRoutePointDetail(to_pref, to_id), mif);
    else
        printf("the route detail could not be written\n");
}

/* Toll fares: the pay data of paydata/ installed into the network folder, the
 * network loaded again with it, a route over a toll road and its fare per class;
 * then the pay data removed, so the folder is as the build left it. */
static void print_toll_fares(double from, double to) {
    static const char *const tables[] = {"TR_FARE2.DAT", "TR_FARE2.IDX", "TR_FARE3.DAT", "TR_LINK.DAT", "TR_NAME.DAT",
                                         "PayData.Inf"};
    if (KVR_ADMN_SetWorkDir("network") != 1 || KVR_TOLL_SetFareData("paydata") != 1) {
        printf("no pay data installed\n");
        return;
    }
    LibObject *net = KVR50_ADMN_CreateLibObject();
    TollFareSummary fare;
    memset(&fare, 0, sizeof fare);
    if (net != NULL && KVR50_ADMN_SetWorkDir(net, "network") == 1 && KVR50_DDIJ_LoadRoadNetworks(net) == 1 &&
        KVR50_TOLL_IsFareExist(net) == 1 && KVR50_DDIJ_CalcRoute(net, from, to, 0) == 1 &&
        KVR50_DDIJ_CalcTollRoadFare(net, to, &fare) == 1) {
        printf("toll fare %014.0f -> %014.0f: kei %d, ordinary %d, medium %d, large %d, extra-large %d yen, %.1f km\n",
               from, to, fare.FareSS, fare.FareS, fare.FareM, fare.FareL, fare.FareLL, fare.dDistance);
    } else {
        printf("no toll fare calculated\n");
    }
    if (net != NULL) KVR50_ADMN_DeleteLibObject(net);
    KVR_ADMN_Finalize();
    char path[64];
    for (size_t i = 0; i < sizeof tables / sizeof tables[0]; i++) {
        snprintf(path, sizeof path, "network/%s", tables[i]);
        remove(path);
    }
}

int main(int argc, char **argv) {
    const char *folder = argc > 1 ? argv[1] : ".";
    print_versions();

    if (chdir(folder) != 0) {
        fprintf(stderr, "cannot enter the sample folder %s\n", folder);
        return 1;
    }
    mkdir("network", 0777);
    /* The settings ask for a silent build: no dialog, on this thread. */
    if (KVR_CMP_BuildRoadNetworksEx(NULL, "kvrbuild.ini") != 1) {
        fprintf(stderr, "the network build failed (see the KVRCMP40 log)\n");
        return 1;
    }

    int n = read_codes("nodes.csv");
    if (n < 20 || KVR_DIS_SetWorkDir("network") != 1 || KVR_DIS_LoadRoadNetworks() != 1) {
        fprintf(stderr, "the sample network cannot be loaded\n");
        return 1;
    }
    printf("network built and loaded: %d road points\n", KVR_DDIJ_GetNodeNumber());

    const int pairs[][2] = {{0, n / 2}, {n / 3, 2 * n / 3}, {10, n - 10}, {n / 4, n / 4 + 40}, {n / 5, 4 * n / 5}};
    for (size_t i = 0; i < sizeof pairs / sizeof pairs[0]; i++) print_route(codes[pairs[i][0]], codes[pairs[i][1]]);

    print_route_nodes(codes[0], codes[n / 2], "route.mif");

    /* The road point nearest to a point in Naha, searched up to 100 degrees away. */
    const double x = 127.681, y = 26.212;
    int16_t pref;
    int32_t id;
    if (KVR_DIS_GetNearestNode(&pref, &id, x, y, 100.0, 0) != 1)
        printf("no road point near %.3f, %.3f\n", x, y);
    else
        printf("nearest road point to %.3f, %.3f: %02d %d\n", x, y, pref, id);

    KVR_DIS_UnloadRoadNetworks();
    KVR_DIS_Finalize();

    /* Two grid points below interchanges of the same highway, 25.7 km apart on it. */
    print_toll_fares(5000000000053.0, 10000000000053.0);
    return 0;
}
