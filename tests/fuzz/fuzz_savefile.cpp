// Fuzz target: save files of random content and size, loaded back through the drive's read handler.
#include "fuzz_common.h"
#include "vantor/app.h"
#include "vantor/saves.h"
#include "vantor/shortcuts.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

std::string shown;
void osd_record(const char *label, const char *) { shown = label; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    fuzz::make_private_dir("fuzz-savefile");
    saves_set_osd(osd_record);
    memory = fuzz::bus().ram.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A file of just the input's bytes in slot 0, read as the guest reads it.
    fuzz::in_private_dir here;
    FILE *f = fopen("0.v2save", "wb");
    if (!f)
        abort();
    if (size && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
    exit_saves();
    mission_disk = 0;
    fuzz::guest_bus &b = fuzz::bus();
    const uint32_t at = fuzz::RAM - GAME_SAVE_HALF; // the highest buffer that fits
    shown.clear();
    disk_read(2, 0, at, GAME_SAVE_HALF);
    bool first_ok = size >= GAME_SAVE_HALF ? memcmp(&b.ram[at], data, GAME_SAVE_HALF) == 0 : true;
    disk_read(3, 0, at, GAME_SAVE_HALF);
    bool loaded = shown == "loaded game";
    // Exactly one save's bytes load; anything else fails and is said so.
    if (loaded != (size == (size_t)GAME_SAVE_SIZE) || (shown != "loaded game" && shown != "load game"))
        abort();
    if (loaded && (!first_ok || memcmp(&b.ram[at], data + GAME_SAVE_HALF, GAME_SAVE_HALF) != 0))
        abort();
    return 0;
}
