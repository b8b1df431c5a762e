// The two mission disks of ready-made game saves.
#include "vantor2.h"

#include <cstring>

// Holds both disks as flat arrays of fixed-size saves. The setter fills or zeroes a whole array
// and notes whether a disk is in it; the lookup hands out a pointer into that array, so a later
// set changes what the pointer shows.
uint8_t vantor2_mission_disk_1[VANTOR_MISSION_DISK_1_ENTRIES * VANTOR_MISSION_SIZE];
uint8_t vantor2_mission_disk_2[VANTOR_MISSION_DISK_2_ENTRIES * VANTOR_MISSION_SIZE];
// A disk exists once it was filled; a user's image comes without the demo's disks.
static int disk_1_present;
static int disk_2_present;

void vantor2_set_mission_disk(int disk, const uint8_t *entries)
{
    uint8_t *target = disk == 1 ? vantor2_mission_disk_1 : disk == 2 ? vantor2_mission_disk_2 : nullptr;
    // Any disk but 1 ends up with disk 2's flag here, so the return below has to come before the
    // first write.
    int *present = disk == 1 ? &disk_1_present : &disk_2_present;
    if (!target)
        return;
    size_t size = disk == 1 ? sizeof vantor2_mission_disk_1 : sizeof vantor2_mission_disk_2;
    if (entries)
        memcpy(target, entries, size);
    else
        memset(target, 0, size);
    *present = entries != nullptr;
}

const uint8_t *get_mission_disk(int disk, int mission)
{
    // Missions count from 1: mission 3 starts at byte 2 * 24704 = 49408.
    if (disk == 1 && disk_1_present && mission >= 1 && mission <= VANTOR_MISSION_DISK_1_ENTRIES)
        return vantor2_mission_disk_1 + (size_t)(mission - 1) * VANTOR_MISSION_SIZE;
    if (disk == 2 && disk_2_present && mission >= 1 && mission <= VANTOR_MISSION_DISK_2_ENTRIES)
        return vantor2_mission_disk_2 + (size_t)(mission - 1) * VANTOR_MISSION_SIZE;
    return nullptr;
}
