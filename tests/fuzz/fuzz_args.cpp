// Fuzz target: the command line, as arguments split at zero bytes.
#include "fuzz_common.h"
#include "vantor/args.h"
#include "vantor/config.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> words{"vantor-vr"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; i++) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += (char)data[i];
        }
    }
    if (!word.empty() || (size && data[size - 1] == 0 && words.size() < 64))
        words.push_back(word);
    // "-j list" opens SDL's controller list: real, but a thousand times slower.
    for (size_t i = 1; i + 1 < words.size(); i++)
        if ((words[i] == "-j" || words[i] == "--joystick") && words[i + 1] == "list")
            words[i + 1] = "0";
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    reset_config();
    int result = parse_args((int)words.size(), argv.data());
    if (result != PARSE_ARGS_GO && result != PARSE_ARGS_DONE && result != PARSE_ARGS_ERROR)
        abort();
    // Whatever was accepted stays inside the ranges the program relies on.
    if (result == PARSE_ARGS_GO && (!(config_fov >= 1.0 && config_fov <= 179.0) || !(config_fps > 0.0)))
        abort();
    return 0;
}
