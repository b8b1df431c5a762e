// The settings menu without a headset: its rows come from the option list, the keys
// move the cursor and step through each row's values, every change is remembered,
// and its picture stays inside the help pages' box at every text scale.
#include "vantor/config.h"
#include "vantor/osd.h"
#include "vantor/settings_menu.h"
#include "vantor/toggles.h"

#include "support/reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

class SettingsMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        capture_reports();
        reset_config();
        exit_toggles(); // remembered in memory only: no file
        reset_settings_menu();
        help_view = 0;
    }
    void TearDown() override
    {
        exit_settings_menu();
        exit_help_panels();
        exit_toggles();
        release_reports();
        EXPECT_EQ(reports_text(true), "");
    }
    static void key(keycode k)
    {
        settings_menu_key(1, k);
        settings_menu_key(0, k);
    }
    // Opens the menu with the cursor on the row of this option.
    static void open_at(const char *option)
    {
        if (!settings_menu_shown())
            settings_menu_toggle();
        int row = settings_menu_row_of(option);
        ASSERT_GE(row, 0) << option;
        for (int i = 0; i < settings_menu_rows() && settings_menu_cursor() != row; i++)
            key(KEYCODE_DOWN);
        ASSERT_EQ(settings_menu_cursor(), row);
    }
    static std::string remembered(const char *option)
    {
        const char *v = toggles_value(option);
        return v ? v : "(none)";
    }
};

TEST_F(SettingsMenu, EveryRowIsAnOptionOfTheListOrACommand)
{
    // The settings the menu offers wherever the option list has them.
    for (const char *option :
         {"comfort", "turn", "snap-angle", "smooth-turn-speed", "vignette", "level-horizon", "play-mode",
          "world-scale", "text-scale", "dominant-hand", "haptics", "multisampling", "render", "render-speed"}) {
        std::string name = std::string("--") + option;
        EXPECT_EQ(settings_menu_row_of(option) >= 0, config_find_option(name.c_str()) != nullptr) << option;
    }
    int commands = 0;
    for (int row = 0; row < settings_menu_rows(); row++) {
        const char *option = settings_menu_option(row);
        if (!option) {
            commands++;
            continue;
        }
        std::string name = std::string("--") + option;
        EXPECT_NE(config_find_option(name.c_str()), nullptr) << option;
    }
    EXPECT_EQ(commands, 2) << "calibrate height and close";
}

struct step_case {
    const char *name;
    const char *option;
    void (*before)();
    std::vector<keycode> keys;
    bool (*check)();
    const char *remembered; // the option's remembered value afterwards
};

TEST_F(SettingsMenu, KeysStepThroughEachRowsValuesAndEveryChangeIsRemembered)
{
    // clang-format off
    const step_case cases[] = {
        {"turn to smooth", "turn", [] {}, {KEYCODE_RETURN}, [] { return config_turn_smooth == 1; }, "smooth"},
        {"and back with LEFT", "turn", [] { config_turn_smooth = 1; }, {KEYCODE_LEFT},
         [] { return config_turn_smooth == 0; }, "snap"},
        {"snap angle up a step", "snap-angle", [] {}, {KEYCODE_RIGHT}, [] { return config_snap_angle == 60.0; }, "60"},
        {"past the last step to the first", "snap-angle", [] { config_snap_angle = 90.0; }, {KEYCODE_SPACE},
         [] { return config_snap_angle == 15.0; }, "15"},
        {"between the steps: up to the next", "snap-angle", [] { config_snap_angle = 50.0; }, {KEYCODE_RIGHT},
         [] { return config_snap_angle == 60.0; }, "60"},
        {"between the steps: down to the one below", "snap-angle", [] { config_snap_angle = 50.0; }, {KEYCODE_LEFT},
         [] { return config_snap_angle == 45.0; }, "45"},
        {"vignette down to 0.4", "vignette", [] {}, {KEYCODE_LEFT}, [] { return config_vignette == 0.4; }, "0.4"},
        {"level horizon on", "level-horizon", [] {}, {KEYCODE_RETURN}, [] { return config_level_horizon == 1; }, "1"},
        {"seated", "play-mode", [] {}, {KEYCODE_RETURN}, [] { return config_play_seated == 1; }, "seated"},
        {"world scale twice up", "world-scale", [] {}, {KEYCODE_RIGHT, KEYCODE_RIGHT},
         [] { return config_world_scale == 1.5; }, "1.5"},
        {"text scale up", "text-scale", [] {}, {KEYCODE_RIGHT}, [] { return config_text_scale == 1.25; }, "1.25"},
        {"text scale 0 goes to the smallest step", "text-scale", [] { config_text_scale = 0.0; }, {KEYCODE_RIGHT},
         [] { return config_text_scale == 0.5; }, "0.5"},
        {"text scale down to 0, the flat layers", "text-scale", [] { config_text_scale = 0.5; }, {KEYCODE_LEFT},
         [] { return config_text_scale == 0.0; }, "0"},
        {"left-handed", "dominant-hand", [] {}, {KEYCODE_RETURN}, [] { return config_left_handed == 1; }, "left"},
        {"haptics off", "haptics", [] {}, {KEYCODE_RETURN}, [] { return config_haptics == 0; }, "off"},
        {"multisampling from auto to 1", "multisampling", [] {}, {KEYCODE_RIGHT},
         [] { return config_multisampling == 1; }, "1"},
        {"render mode", "render", [] {}, {KEYCODE_RETURN}, [] { return config_render == 0; }, "original"},
        {"render speed", "render-speed", [] {}, {KEYCODE_RETURN}, [] { return config_amiga_speed == 1; }, "original"},
    };
    // clang-format on
    for (const step_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.before();
        config_mark_remembered();
        open_at(c.option);
        for (keycode k : c.keys)
            key(k);
        EXPECT_TRUE(c.check());
        EXPECT_EQ(remembered(c.option), c.remembered);
        EXPECT_EQ(settings_menu_shown(), 1);
        EXPECT_NE(osd_timer, 0) << "the change on the information line";
        exit_settings_menu();
        exit_help_panels();
    }
}

// A preset sets its values, each remembered as itself: the preset's word is not, so
// that a value changed after it is never undone by it at the next start. The row
// shows the preset the values in force match.
TEST_F(SettingsMenu, APresetSetsItsValuesAndIsShownByThem)
{
    if (settings_menu_row_of("comfort") < 0)
        GTEST_SKIP() << "no --comfort in this build";
    open_at("comfort");
    key(KEYCODE_LEFT); // from standard back to gentle
    EXPECT_EQ(config_turn_smooth, 0);
    EXPECT_EQ(config_snap_angle, 30.0);
    EXPECT_EQ(config_vignette, 0.7);
    EXPECT_EQ(config_level_horizon, 1);
    EXPECT_EQ(config_play_seated, 1);
    EXPECT_EQ(remembered("snap-angle"), "30");
    EXPECT_EQ(remembered("vignette"), "0.7");
    EXPECT_EQ(remembered("level-horizon"), "1");
    EXPECT_EQ(remembered("play-mode"), "seated");
    EXPECT_EQ(remembered("turn"), "(none)") << "unchanged by gentle";
    EXPECT_EQ(remembered("comfort"), "(none)");
    // A single value changed: no preset matches any more; the next one goes on from there.
    open_at("snap-angle");
    key(KEYCODE_RIGHT);
    EXPECT_EQ(config_snap_angle, 45.0);
    open_at("comfort");
    key(KEYCODE_RIGHT); // custom: the first preset
    EXPECT_EQ(config_snap_angle, 30.0);
    key(KEYCODE_RIGHT); // gentle -> standard
    EXPECT_EQ(config_snap_angle, 45.0);
    EXPECT_EQ(config_level_horizon, 0);
    EXPECT_EQ(remembered("level-horizon"), "0");
    EXPECT_EQ(remembered("play-mode"), "standing");
}

TEST_F(SettingsMenu, TheOpenMenuTakesKeysAndTheirReleasesAndClosesOnEscape)
{
    EXPECT_EQ(settings_menu_key(1, KEYCODE_a), 0) << "closed: the key is the game's";
    EXPECT_EQ(settings_menu_key(0, KEYCODE_a), 0);
    settings_menu_toggle();
    ASSERT_EQ(settings_menu_shown(), 1);
    EXPECT_EQ(settings_menu_key(1, KEYCODE_a), 1);
    EXPECT_EQ(settings_menu_key(0, KEYCODE_a), 1);
    EXPECT_EQ(settings_menu_key(1, KEYCODE_ESCAPE), 1);
    EXPECT_EQ(settings_menu_shown(), 0);
    EXPECT_EQ(settings_menu_key(0, KEYCODE_ESCAPE), 1) << "the release of the key that closed it";
    EXPECT_EQ(settings_menu_key(0, KEYCODE_ESCAPE), 0);
    // The cursor wraps round, and the close row closes.
    settings_menu_toggle();
    key(KEYCODE_UP);
    EXPECT_EQ(settings_menu_cursor(), settings_menu_rows() - 1);
    EXPECT_EQ(settings_menu_option(settings_menu_cursor()), nullptr);
    key(KEYCODE_RETURN);
    EXPECT_EQ(settings_menu_shown(), 0);
}

TEST_F(SettingsMenu, ControllersOpenPointAndClose)
{
    settings_menu_input in{};
    EXPECT_EQ(settings_menu_controls(&in), 0) << "closed: the controllers are the game's";
    in.menu = 1;
    EXPECT_EQ(settings_menu_controls(&in), 1);
    EXPECT_EQ(settings_menu_shown(), 1);
    in.menu = 0;
    // The stick down a row, then to the right: the next value of that row.
    in.stick_y = -1.0;
    settings_menu_controls(&in);
    in.stick_y = 0.0;
    settings_menu_controls(&in);
    EXPECT_EQ(settings_menu_cursor(), 1);
    in.stick_y = -1.0;
    settings_menu_controls(&in);
    settings_menu_controls(&in); // held: one row only
    EXPECT_EQ(settings_menu_cursor(), 2);
    in.back = 1;
    EXPECT_EQ(settings_menu_controls(&in), 1) << "the pass that closes it is the menu's too";
    EXPECT_EQ(settings_menu_shown(), 0);
    in.back = 0;
    EXPECT_EQ(settings_menu_controls(&in), 0);
}

// The ray of a tracked hand puts the cursor on the row it points at and the trigger
// changes that row; an untracked hand (the head's pose) leaves the cursor alone.
TEST_F(SettingsMenu, TheRayOfATrackedHandPointsAtRows)
{
    settings_menu_toggle();
    int w, h;
    ASSERT_NE(settings_menu_image(1.0, &w, &h), nullptr);
    const double distance = 41.5, texel = PANEL_ROW_TAN / (double)PANEL_TEXT_ROW * distance;
    panel_place place{0.2, 0.1, distance, w * texel, h * texel, 0.0, 0.0};
    settings_menu_placed(&place);
    int row = settings_menu_row_of("turn");
    ASSERT_GT(row, 0);
    double p[3];
    ASSERT_EQ(settings_menu_row_point(row, p), 0);
    // From a hand below and to the right of the eye.
    settings_menu_input in{};
    in.pointer[0] = 6.0;
    in.pointer[1] = -10.0;
    in.pointer[2] = -4.0;
    double dx = p[0] - in.pointer[0], dy = p[1] - in.pointer[1], dz = p[2] - in.pointer[2];
    in.pointer_yaw = atan2(-dx, -dz);
    in.pointer_pitch = atan2(dy, std::hypot(dx, dz));
    settings_menu_controls(&in);
    EXPECT_EQ(settings_menu_cursor(), 0) << "the head's ray moves nothing";
    in.pointer_tracked = 1;
    settings_menu_controls(&in);
    EXPECT_EQ(settings_menu_cursor(), row);
    in.trigger = 1;
    settings_menu_controls(&in);
    EXPECT_EQ(config_turn_smooth, 1);
    EXPECT_EQ(remembered("turn"), "smooth");
    // Pointing away from the panel: the trigger changes the cursor's row.
    in.trigger = 0;
    in.pointer_yaw += 1.0;
    settings_menu_controls(&in);
    EXPECT_EQ(settings_menu_cursor(), row);
    in.trigger = 1;
    settings_menu_controls(&in);
    EXPECT_EQ(config_turn_smooth, 0);
}

TEST_F(SettingsMenu, ThePictureStaysInsideThePagesBoxAtEveryTextScale)
{
    int w, h;
    EXPECT_EQ(settings_menu_image(1.0, &w, &h), nullptr) << "closed";
    settings_menu_toggle();
    for (double scale : {0.5, 1.0, 1.25, 2.0, 3.0, 4.0}) {
        SCOPED_TRACE(scale);
        const uint8_t *p = settings_menu_image(scale, &w, &h);
        ASSERT_NE(p, nullptr);
        EXPECT_LE(w, (int)PANEL_WIDTH);
        EXPECT_LE(h, (int)PANEL_MAX_HEIGHT);
        double texel = scale * PANEL_ROW_TAN / (double)PANEL_TEXT_ROW;
        EXPECT_LE(w * texel / 2.0, PANEL_HALF_WIDTH_TAN);
        EXPECT_LE(h * texel / 2.0, PANEL_HALF_HEIGHT_TAN);
        // Opaque, in the pages' blue where there is no text.
        EXPECT_EQ(p[3], 255);
        EXPECT_EQ(p[4 * (w * h - 1) + 3], 255);
        EXPECT_TRUE(p[0] == 0 && p[1] == 40 && p[2] == 100);
    }
    // Every row can be brought onto the picture at the largest scale (it scrolls).
    for (int row = 0; row < settings_menu_rows(); row++) {
        const uint8_t *before = settings_menu_image(4.0, &w, &h);
        ASSERT_NE(before, nullptr);
        key(KEYCODE_DOWN);
    }
    EXPECT_EQ(settings_menu_cursor(), 0) << "round again";
}

} // namespace
