// Fuzz target: the game's data files (image, mission disks, splash BMP) of random
// content and size, each read and checked as start-up does.
#include "fuzz_common.h"
#include "vantor/gamedata.h"
#include "vantor/vantor2.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    fuzz::make_private_dir("fuzz-gamedata");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int role = in.ConsumeIntegralInRange<int>(0, 3);
    // Image and disks: the exact size now and then, so their content is read too.
    const size_t exact[] = {(size_t)vantor2_hex_size, sizeof vantor2_mission_disk_1, sizeof vantor2_mission_disk_2,
                            0};
    bool pad = role < 3 && in.ConsumeBool();
    std::vector<uint8_t> content = in.ConsumeRemainingBytes<uint8_t>();
    if (pad)
        content.resize(exact[role]);
    static const std::string name = fuzz::private_file("data.bin");
    FILE *f = fopen(name.c_str(), "wb");
    if (!f)
        abort();
    if (!content.empty() && fwrite(content.data(), 1, content.size(), f) != content.size())
        abort();
    fclose(f);

    long before = fuzz::reports_seen;
    const char *file[4] = {};
    file[role] = name.c_str();
    int result = load_game_data(file[0], file[1], file[2], file[3]);
    // A refusal always says why; an acceptance only for the right sizes.
    if (result < 0 && fuzz::reports_seen == before)
        abort();
    if (result == 0 && role < 3 && content.size() != exact[role])
        abort();
    return 0;
}
