/* Load a road network, print the fastest route between two road points. */
#include <stdio.h>
#include <stdlib.h>
#include "KVRDIS40.h"

/* installed_host <network folder> <from prefecture> <from id> <to prefecture> <to id> */
int main(int argc, char **argv) {
    if (argc != 6 || KVR_DIS_SetWorkDir(argv[1]) != 1 || KVR_DIS_LoadRoadNetworks() != 1) return 1;
    int16_t from_pref = atoi(argv[2]), to_pref = atoi(argv[4]);
    int32_t from_id = atoi(argv[3]), to_id = atoi(argv[5]);
    int found = KVR_DIS_CalcRoute(from_pref, from_id, to_pref, to_id, 0) == 1;
    if (found) printf("%d m, %d s\n", KVR_DIS_GetCalcDistance(to_pref, to_id), KVR_DIS_GetCalcDSecTime(to_pref, to_id) / 10);
    KVR_DIS_UnloadRoadNetworks();
    KVR_DIS_Finalize();
    return found ? 0 : 1;
}
