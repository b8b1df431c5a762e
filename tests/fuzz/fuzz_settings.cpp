// Fuzz target: settings files of any content, read as the configuration file (given
// with --config) and as the remembered settings. Whatever is taken must lie in the
// range of its option in the option list, for every number option.
#include "fuzz_common.h"
#include "vantor/config.h"
#include "vantor/settings.h"
#include "vantor/toggles.h"

namespace {

std::string file;

void check_ranges()
{
    for (const config_option &o : config_options()) {
        double value = o.int_value ? *o.int_value : o.double_value ? *o.double_value : 0;
        if ((o.int_value || o.double_value) && (o.low <= o.high || o.words) && !config_in_range(o, value))
            abort(); // a value outside its option's range was taken
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    fuzz::make_private_dir("settings");
    file = fuzz::private_file("vantor-vr.conf");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *out = fopen(file.c_str(), "wb");
    if (!out || fwrite(data, 1, size, out) != size || fclose(out) != 0)
        abort();
    char *argv[] = {(char *)"vantor-vr", (char *)"--config", file.data(), nullptr};

    reset_config();
    int result = read_config_file(3, argv);
    if (result != 0 && result != -1)
        abort();
    check_ranges();

    // The same text as the remembered settings: bad lines are forgotten, the rest taken.
    reset_config();
    toggles_load(file.c_str());
    check_ranges();

    exit_toggles();
    exit_settings();
    reset_config();
    return 0;
}
