// The emulated keyboard queue, the joystick port and the SDL key translation.
#include "libjoystick/joystick.h"
#include "chip_registers.h"
#include "libkeyboard/keyboard.h"
#include "libsdl/sdl_keycode.h"
#include "support/reports.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The information lines printed during the test.
const std::vector<std::string> &infos = captured_infos();

// What the guest does with a serial-data value: invert, rotate right.
int decode(uint16_t sdr)
{
    // The cast drops the high byte, which is FF in these reads. 0xFFBF becomes 0x40 and then 0x20,
    // the press of A; 0xFFBE becomes 0x41, whose low bit rotates to the top and gives 0xA0, the
    // release.
    uint8_t v = (uint8_t)~sdr;
    return (uint8_t)((v >> 1) | (v << 7));
}

// Every code waiting, read as the guest would.
std::vector<int> drain()
{
    // Reading the interrupt register shows whether a code waits (0xFF08) without taking it;
    // reading the data register takes the oldest one. The loop ends at the first other flag value,
    // leaving the queue empty.
    std::vector<int> codes;
    while (emulate_keyboard_read(cia_word(CIAA_ICR)) == 0xFF08)
        codes.push_back(decode(emulate_keyboard_read(cia_word(CIAA_SDR))));
    return codes;
}

// The queue and the held keys are global, so they are cleared before each test. Reports are
// captured for the test's duration and released again even when an assertion fails.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_keyboard();
        capture_reports();
    }
    void TearDown() override { release_reports(); }
};

// Traces one key through the registers. The raw code 0x20 is rotated left to 0x40 and inverted to
// 0xBF; its release 0xA0 gives 0x41 and then 0xBE.
TEST_F(Keyboard, PressOfAReadsThroughTheCiaRegisters)
{
    set_amiga_key(KEYCODE_a, 1);
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_ICR)), 0xFF08);
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_ICR)), 0xFF08); // reading the flag changes nothing
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_SDR)), 0xFFBF);
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_ICR)), 0xFF00);
    // With nothing queued the data register reads all ones, and the flag is already down.
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_SDR)), 0xFFFF);
    set_amiga_key(KEYCODE_a, 0);
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_SDR)), 0xFFBE);
    // A CIA register that the keyboard does not serve reads as 0xFFFF.
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_CRA)), 0xFFFF);
}

// In events the second value is 1 for a press and 0 for a release. The expected codes are decoded
// ones, with bit 7 set for a release.
struct sequence_case {
    const char *name;
    std::vector<std::pair<keycode, int>> events;
    std::vector<int> queued;
};

// A key adds a code when its held state changes, so a repeated press or a release without a press
// adds none. Both CTRL keys share 0x63: the right one's press is swallowed while the left is held,
// but its release still queues 0xE3. Backquote shows that 0 is a real code and not a mark for "no
// key".
TEST_F(Keyboard, Sequences)
{
    // clang-format off
    const sequence_case cases[] = {
        {"press and release between reads", {{KEYCODE_a, 1}, {KEYCODE_a, 0}}, {0x20, 0xA0}},
        {"second press without release", {{KEYCODE_a, 1}, {KEYCODE_a, 1}}, {0x20}},
        {"release never pressed", {{KEYCODE_b, 0}}, {}},
        {"right CTRL while left held",
         {{KEYCODE_LCTRL, 1}, {KEYCODE_RCTRL, 1}, {KEYCODE_RCTRL, 0}}, {0x63, 0xE3}},
        {"host-only keys", {{KEYCODE_PAUSE, 1}, {KEYCODE_END, 1}, {KEYCODE_INSERT, 1},
                            {KEYCODE_UNDEFINED, 1}}, {}},
        {"backquote is raw code 0", {{KEYCODE_BACKQUOTE, 1}, {KEYCODE_BACKQUOTE, 0}}, {0x00, 0x80}},
        {"highest code", {{KEYCODE_RAMIGA, 1}, {KEYCODE_RAMIGA, 0}}, {0x67, 0xE7}},
        {"shift then letter, oldest first",
         {{KEYCODE_LSHIFT, 1}, {KEYCODE_q, 1}, {KEYCODE_q, 0}, {KEYCODE_LSHIFT, 0}},
         {0x60, 0x10, 0x90, 0xE0}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, and some rows leave keys held. Without this reset
        // the A held by one row would swallow a press in a later one.
        reset_keyboard();
        for (auto [key, down] : c.events)
            set_amiga_key(key, down);
        EXPECT_EQ(drain(), c.queued);
    }
}

// Here the queue is emptied between the steps, so the second CTRL press is dropped because the
// shared code is held and not because 0x63 is still waiting to be read.
TEST_F(Keyboard, RightCtrlReleaseQueuedWhileLeftHeld)
{
    set_amiga_key(KEYCODE_LCTRL, 1);
    EXPECT_EQ(drain(), std::vector<int>{0x63});
    set_amiga_key(KEYCODE_RCTRL, 1);
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_ICR)), 0xFF00);
    set_amiga_key(KEYCODE_RCTRL, 0);
    EXPECT_EQ(drain(), std::vector<int>{0xE3});
}

// The queue takes 16 codes. The 17th press is reported and lost, yet the key is still recorded as
// held, which decides what its next press and release do.
TEST_F(Keyboard, SeventeenthKeyDroppedAndHeld)
{
    const keycode keys[17] = {KEYCODE_a, KEYCODE_b, KEYCODE_c, KEYCODE_d, KEYCODE_e, KEYCODE_f,
                              KEYCODE_g, KEYCODE_h, KEYCODE_i, KEYCODE_j, KEYCODE_k, KEYCODE_l,
                              KEYCODE_m, KEYCODE_n, KEYCODE_o, KEYCODE_p, KEYCODE_q};
    for (keycode k : keys)
        set_amiga_key(k, 1);
    // ASSERT, because infos[0] must exist for the next line; the size also shows that the overflow
    // was reported once.
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "keyboard buffer overflow\n");
    std::vector<int> queued = drain();
    ASSERT_EQ(queued.size(), 16u);
    EXPECT_EQ(queued.front(), 0x20);
    EXPECT_EQ(queued.back(), 0x19); // p, the 16th
    // q counts as held: a second press queues nothing, its release does.
    set_amiga_key(KEYCODE_q, 1);
    EXPECT_EQ(drain(), std::vector<int>{});
    // The release goes through now that the queue has room: 0x10 for q with bit 7 set is 0x90.
    set_amiga_key(KEYCODE_q, 0);
    EXPECT_EQ(drain(), std::vector<int>{0x90});
}

// The loop checks the expected encoding against decode for all 256 byte values; the ESCAPE press
// and release then compare the emulated register with worked values.
TEST_F(Keyboard, SerialEncodingOfEveryCode)
{
    for (int k = 0; k < 256; k++) {
        // Round trip through the guest's own decoding, and the documented examples.
        uint8_t rotated = (uint8_t)((k << 1) | (k >> 7));
        // Bit 7 moved into bit 0 by the rotation, so the release flag is sent last: 0x80 becomes
        // 0x01, then 0xFE, and the word is 0xFFFE.
        uint16_t expected = (uint16_t)(0xFF00 | (uint8_t)~rotated);
        EXPECT_EQ(decode(expected), k);
    }
    set_amiga_key(KEYCODE_ESCAPE, 1);
    set_amiga_key(KEYCODE_ESCAPE, 0);
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_SDR)), 0xFF75); // 0x45 -> 0x8A -> ~ 0x75
    EXPECT_EQ(emulate_keyboard_read(cia_word(CIAA_SDR)), 0xFF74); // 0xC5 -> 0x8B -> ~ 0x74
}

// Checks the table's shape first, then its coverage and some single codes. The numbers fit
// together: key codes run from 1 to KEYCODE_EQUAL, which is 100, and three host keys have no
// entry, which leaves 97.
TEST(KeycodeTable, RawCodes)
{
    int entries = 0;
    // The table carries no length; an entry with KEYCODE_UNDEFINED ends it. That entry, at index
    // 97, must hold 0xFF, a value above the highest raw code 0x67.
    while (keycodes[entries].key != KEYCODE_UNDEFINED)
        entries++;
    EXPECT_EQ(entries, 97);
    EXPECT_EQ(keycodes[97].code, 0xFF);
    // These enum positions matter to loops that step through key codes, like the coverage loop
    // below with KEYCODE_EQUAL as its end.
    EXPECT_EQ(KEYCODE_a, 17);
    EXPECT_EQ(KEYCODE_EQUAL, 100);

    std::set<int> keys;
    for (int i = 0; i < entries; i++) {
        keys.insert(keycodes[i].key);
        EXPECT_LE(keycodes[i].code, 0x67) << "entry " << i;
    }
    EXPECT_EQ(keys.size(), 97u); // no key twice
    // Every key has a code except the host keys.
    for (int k = 1; k <= KEYCODE_EQUAL; k++) {
        // The comparison works both ways: a host key with an entry fails, and so does any other
        // key without one.
        bool host_only = k == KEYCODE_PAUSE || k == KEYCODE_END || k == KEYCODE_INSERT;
        EXPECT_EQ(keys.count(k) == 0, host_only) << "keycode " << k;
    }

    struct {
        keycode key;
        int code;
    } spots[] = {
        {KEYCODE_a, 0x20},         {KEYCODE_z, 0x31},     {KEYCODE_0, 0x0A},     {KEYCODE_1, 0x01},
        {KEYCODE_9, 0x09},         {KEYCODE_KP_0, 0x0F},  {KEYCODE_KP_9, 0x3F},  {KEYCODE_F1, 0x50},
        {KEYCODE_F10, 0x59},       {KEYCODE_UP, 0x4C},    {KEYCODE_LEFT, 0x4F},  {KEYCODE_RIGHT, 0x4E},
        {KEYCODE_HELP, 0x5F},      {KEYCODE_LCTRL, 0x63}, {KEYCODE_RCTRL, 0x63}, {KEYCODE_LTGT, 0x30},
        {KEYCODE_BACKSLASH, 0x0D}, {KEYCODE_EQUAL, 0x0C},
    };
    for (auto s : spots) {
        // No expected code is negative, so a key absent from the table fails as -1 and cannot pass
        // by chance.
        int found = -1;
        for (int i = 0; i < entries; i++)
            if (keycodes[i].key == s.key)
                found = keycodes[i].code;
        EXPECT_EQ(found, s.code) << "keycode " << s.key;
    }
}

// Every key of the table reaches the guest as the raw code the Amiga keyboard sends
// for it, press and release. The codes are the Amiga keyboard's own, written out
// row by row as on the keyboard.
TEST_F(Keyboard, EveryKeyReachesTheGuestWithItsAmigaRawCode)
{
    // raw is the press code. The release is derived from it as raw | 0x80, and name labels a
    // failure.
    struct amiga_key {
        keycode key;
        const char *name;
        int raw;
    };
    // clang-format off
    const amiga_key layout[] = {
        // top row
        {KEYCODE_ESCAPE, "Esc", 0x45}, {KEYCODE_F1, "F1", 0x50}, {KEYCODE_F2, "F2", 0x51},
        {KEYCODE_F3, "F3", 0x52}, {KEYCODE_F4, "F4", 0x53}, {KEYCODE_F5, "F5", 0x54},
        {KEYCODE_F6, "F6", 0x55}, {KEYCODE_F7, "F7", 0x56}, {KEYCODE_F8, "F8", 0x57},
        {KEYCODE_F9, "F9", 0x58}, {KEYCODE_F10, "F10", 0x59},
        // number row
        {KEYCODE_BACKQUOTE, "`", 0x00}, {KEYCODE_1, "1", 0x01}, {KEYCODE_2, "2", 0x02},
        {KEYCODE_3, "3", 0x03}, {KEYCODE_4, "4", 0x04}, {KEYCODE_5, "5", 0x05},
        {KEYCODE_6, "6", 0x06}, {KEYCODE_7, "7", 0x07}, {KEYCODE_8, "8", 0x08},
        {KEYCODE_9, "9", 0x09}, {KEYCODE_0, "0", 0x0A}, {KEYCODE_MINUS, "-", 0x0B},
        {KEYCODE_EQUAL, "=", 0x0C}, {KEYCODE_BACKSLASH, "\\", 0x0D}, {KEYCODE_BACKSPACE, "Backspace", 0x41},
        // Q row
        {KEYCODE_TAB, "Tab", 0x42}, {KEYCODE_q, "Q", 0x10}, {KEYCODE_w, "W", 0x11},
        {KEYCODE_e, "E", 0x12}, {KEYCODE_r, "R", 0x13}, {KEYCODE_t, "T", 0x14},
        {KEYCODE_y, "Y", 0x15}, {KEYCODE_u, "U", 0x16}, {KEYCODE_i, "I", 0x17},
        {KEYCODE_o, "O", 0x18}, {KEYCODE_p, "P", 0x19}, {KEYCODE_LBRACKET, "[", 0x1A},
        {KEYCODE_RBRACKET, "]", 0x1B}, {KEYCODE_RETURN, "Return", 0x44},
        // A row
        {KEYCODE_LCTRL, "Ctrl (left)", 0x63}, {KEYCODE_RCTRL, "Ctrl (right)", 0x63},
        {KEYCODE_CAPSLOCK, "Caps Lock", 0x62}, {KEYCODE_a, "A", 0x20}, {KEYCODE_s, "S", 0x21},
        {KEYCODE_d, "D", 0x22}, {KEYCODE_f, "F", 0x23}, {KEYCODE_g, "G", 0x24},
        {KEYCODE_h, "H", 0x25}, {KEYCODE_j, "J", 0x26}, {KEYCODE_k, "K", 0x27},
        {KEYCODE_l, "L", 0x28}, {KEYCODE_SEMICOLON, ";", 0x29}, {KEYCODE_QUOTE, "'", 0x2A},
        {KEYCODE_NUMBERSIGN, "# (international, by Return)", 0x2B},
        // Z row
        {KEYCODE_LSHIFT, "Shift (left)", 0x60}, {KEYCODE_LTGT, "< > (international)", 0x30},
        {KEYCODE_z, "Z", 0x31}, {KEYCODE_x, "X", 0x32}, {KEYCODE_c, "C", 0x33},
        {KEYCODE_v, "V", 0x34}, {KEYCODE_b, "B", 0x35}, {KEYCODE_n, "N", 0x36},
        {KEYCODE_m, "M", 0x37}, {KEYCODE_COMMA, ",", 0x38}, {KEYCODE_PERIOD, ".", 0x39},
        {KEYCODE_SLASH, "/", 0x3A}, {KEYCODE_RSHIFT, "Shift (right)", 0x61},
        // bottom row
        {KEYCODE_LALT, "Alt (left)", 0x64}, {KEYCODE_LAMIGA, "Amiga (left)", 0x66},
        {KEYCODE_SPACE, "Space", 0x40}, {KEYCODE_RAMIGA, "Amiga (right)", 0x67},
        {KEYCODE_RALT, "Alt (right)", 0x65},
        // Del, Help and the cursor keys
        {KEYCODE_DELETE, "Del", 0x46}, {KEYCODE_HELP, "Help", 0x5F}, {KEYCODE_UP, "Up", 0x4C},
        {KEYCODE_LEFT, "Left", 0x4F}, {KEYCODE_DOWN, "Down", 0x4D}, {KEYCODE_RIGHT, "Right", 0x4E},
        // numeric pad
        {KEYCODE_KP_LPAREN, "pad (", 0x5A}, {KEYCODE_KP_RPAREN, "pad )", 0x5B},
        {KEYCODE_KP_DIVIDE, "pad /", 0x5C}, {KEYCODE_KP_MULTIPLY, "pad *", 0x5D},
        {KEYCODE_KP_7, "pad 7", 0x3D}, {KEYCODE_KP_8, "pad 8", 0x3E}, {KEYCODE_KP_9, "pad 9", 0x3F},
        {KEYCODE_KP_MINUS, "pad -", 0x4A}, {KEYCODE_KP_4, "pad 4", 0x2D}, {KEYCODE_KP_5, "pad 5", 0x2E},
        {KEYCODE_KP_6, "pad 6", 0x2F}, {KEYCODE_KP_PLUS, "pad +", 0x5E}, {KEYCODE_KP_1, "pad 1", 0x1D},
        {KEYCODE_KP_2, "pad 2", 0x1E}, {KEYCODE_KP_3, "pad 3", 0x1F}, {KEYCODE_KP_ENTER, "pad Enter", 0x43},
        {KEYCODE_KP_0, "pad 0", 0x0F}, {KEYCODE_KP_PERIOD, "pad .", 0x3C},
    };
    // clang-format on
    ASSERT_EQ(sizeof layout / sizeof layout[0], 97u);
    // 97 different keys here match the 97 entries required of the table, so a key left out of the
    // layout cannot hide behind one listed twice.
    std::set<int> seen;
    for (const amiga_key &k : layout) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(seen.insert(k.key).second) << "key listed twice";
        // Press and release are drained for each key before the next one. That keeps the queue at
        // two codes, far from its limit of 16, and lets left CTRL go before right CTRL uses the
        // same code.
        set_amiga_key(k.key, 1);
        set_amiga_key(k.key, 0);
        EXPECT_EQ(drain(), (std::vector<int>{k.raw, k.raw | 0x80}));
    }
    // No information line may appear, so in particular no overflow was reported.
    EXPECT_TRUE(infos.empty());
}

// The port's state is global. The directions and the button are released first and the latch is
// cleared second: a reset alone keeps whatever is still held.
class Joystick : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_joystick(0, 0, 0, 0, 0);
        reset_joystick();
    }
};

// Bit 1 is right and bit 0 is right XOR down; bit 9 is left and bit 8 is left XOR up. So right
// gives 3, right with down gives 2, and down alone gives 1. Opposite directions are not cancelled:
// left with right reads 0x0303.
TEST_F(Joystick, Joy1datEncoding)
{
    struct {
        const char *name;
        int left, right, up, down;
        uint16_t joy1dat;
    } cases[] = {
        {"centre", 0, 0, 0, 0, 0x0000},     {"right", 0, 1, 0, 0, 0x0003},     {"right+down", 0, 1, 0, 1, 0x0002},
        {"down", 0, 0, 0, 1, 0x0001},       {"left", 1, 0, 0, 0, 0x0300},      {"left+up", 1, 0, 1, 0, 0x0200},
        {"up", 0, 0, 1, 0, 0x0100},         {"left+down", 1, 0, 0, 1, 0x0301}, {"right+up", 0, 1, 1, 0, 0x0103},
        {"left+right", 1, 1, 0, 0, 0x0303},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments are left, right, up, down and button. Releasing and resetting before each row
        // stops the latched directions of the last row from mixing into this one; the -1 leaves
        // the button alone.
        set_joystick(0, 0, 0, 0, -1);
        reset_joystick();
        set_joystick(c.left, c.right, c.up, c.down, -1);
        EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), c.joy1dat);
    }
}

// A press that ends before the guest looks must still be seen, so the port keeps it until
// reset_joystick. Without the latch a quick tap between two reads would be lost.
TEST_F(Joystick, ReleaseLatchedUntilReset)
{
    set_joystick(1, -1, -1, -1, -1);
    set_joystick(0, -1, -1, -1, -1);
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0x0300);
    reset_joystick();
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0x0000);

    // The button is active low in bit 7 of the port: pressed reads 0xFF7F and idle 0xFFFF. It is
    // latched like the directions.
    set_joystick(-1, -1, -1, -1, 1);
    set_joystick(-1, -1, -1, -1, 0);
    EXPECT_EQ(emulate_joystick_read(cia_word(CIAA_PRA)), 0xFF7F);
    reset_joystick();
    EXPECT_EQ(emulate_joystick_read(cia_word(CIAA_PRA)), 0xFFFF);

    // A held press survives the reset; -1 changes nothing.
    set_joystick(-1, 1, -1, -1, -1);
    // The reset drops presses that have ended but keeps right, which is still held. The second
    // reset shows that the -1 arguments did not release it.
    reset_joystick();
    set_joystick(-1, -1, -1, -1, -1);
    reset_joystick();
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0x0003);
}

// All inputs are held down, so an address answered by mistake would show a pattern other than the
// 0xFFFF expected here.
TEST_F(Joystick, OtherAddresses)
{
    set_joystick(1, 1, 1, 1, 1);
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY0DAT)), 0xFFFF);
    // The plain register address is not served; the button answers at the address that cia_word
    // makes from it.
    EXPECT_EQ(emulate_joystick_read(CIAA_PRA), 0xFFFF);
    EXPECT_EQ(emulate_joystick_read(0), 0xFFFF);
}

// Covers both sides of the translation: 83 symbols that map to a key, and a list that must give
// KEYCODE_UNDEFINED. The second list includes punctuation such as minus, the capital letter 'A'
// and the value -1.
TEST(SdlKeycode, Table)
{
    struct {
        SDL_Keycode sym;
        keycode key;
    } mapped[] = {
        {SDLK_KP_1, KEYCODE_KP_1},
        {SDLK_KP_2, KEYCODE_KP_2},
        {SDLK_KP_3, KEYCODE_KP_3},
        {SDLK_KP_4, KEYCODE_KP_4},
        {SDLK_KP_5, KEYCODE_KP_5},
        {SDLK_KP_6, KEYCODE_KP_6},
        {SDLK_KP_7, KEYCODE_KP_7},
        {SDLK_KP_8, KEYCODE_KP_8},
        {SDLK_KP_9, KEYCODE_KP_9},
        {SDLK_KP_0, KEYCODE_KP_0},
        {SDLK_KP_DIVIDE, KEYCODE_KP_DIVIDE},
        {SDLK_KP_MULTIPLY, KEYCODE_KP_MULTIPLY},
        {SDLK_KP_MINUS, KEYCODE_KP_MINUS},
        {SDLK_KP_PLUS, KEYCODE_KP_PLUS},
        {SDLK_KP_ENTER, KEYCODE_KP_ENTER},
        {SDLK_KP_PERIOD, KEYCODE_KP_PERIOD},
        {SDLK_LCTRL, KEYCODE_LCTRL},
        {SDLK_RCTRL, KEYCODE_RCTRL},
        {SDLK_LSHIFT, KEYCODE_LSHIFT},
        {SDLK_RSHIFT, KEYCODE_RSHIFT},
        {SDLK_LALT, KEYCODE_LALT},
        {SDLK_RALT, KEYCODE_RALT},
        {SDLK_LEFT, KEYCODE_LEFT},
        {SDLK_RIGHT, KEYCODE_RIGHT},
        {SDLK_UP, KEYCODE_UP},
        {SDLK_DOWN, KEYCODE_DOWN},
        {SDLK_PAUSE, KEYCODE_PAUSE},
        {SDLK_END, KEYCODE_END},
        {SDLK_INSERT, KEYCODE_INSERT},
        {SDLK_DELETE, KEYCODE_DELETE},
        {SDLK_SPACE, KEYCODE_SPACE},
        {SDLK_BACKSPACE, KEYCODE_BACKSPACE},
        {SDLK_TAB, KEYCODE_TAB},
        {SDLK_RETURN, KEYCODE_RETURN},
        {SDLK_ESCAPE, KEYCODE_ESCAPE},
        {SDLK_COMMA, KEYCODE_COMMA},
        {SDLK_PERIOD, KEYCODE_PERIOD},
    };
    // Counts the symbols checked: 37 from the table, 26 letters, 10 digits and 10 function keys
    // make the 83 tested below. Dropping a row changes the total.
    int count = 0;
    for (auto m : mapped) {
        EXPECT_EQ(sdl2keycode(m.sym), m.key) << "symbol " << m.sym;
        count++;
    }
    // Adding i on both sides works as long as the letters are consecutive in SDL's symbols and in
    // the keycode enum; the digit loop needs the same order from 0 to 9.
    for (int i = 0; i < 26; i++, count++)
        EXPECT_EQ(sdl2keycode(SDLK_a + i), KEYCODE_a + i);
    for (int i = 0; i < 10; i++, count++)
        EXPECT_EQ(sdl2keycode(SDLK_0 + i), KEYCODE_0 + i);
    // The SDL symbols are written out one by one, while the keycode side relies on KEYCODE_F1 to
    // F10 being consecutive.
    const SDL_Keycode fkeys[10] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5,
                                   SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10};
    for (int i = 0; i < 10; i++, count++)
        EXPECT_EQ(sdl2keycode(fkeys[i]), KEYCODE_F1 + i);
    EXPECT_EQ(count, 83);

    // clang-format off
    const SDL_Keycode unmapped[] = {
        SDLK_MINUS, SDLK_EQUALS, SDLK_LEFTBRACKET, SDLK_RIGHTBRACKET, SDLK_SEMICOLON,
        SDLK_SLASH, SDLK_BACKSLASH, SDLK_QUOTE, SDLK_BACKQUOTE, SDLK_F11, SDLK_F12,
        SDLK_CAPSLOCK, SDLK_LGUI, SDLK_RGUI, SDLK_HOME, SDLK_PAGEUP, SDLK_UNKNOWN,
        SDLK_KP_EQUALS, SDLK_AT, SDLK_EXCLAIM, (SDL_Keycode)'A', (SDL_Keycode)-1,
    };
    // clang-format on
    for (SDL_Keycode sym : unmapped)
        EXPECT_EQ(sdl2keycode(sym), KEYCODE_UNDEFINED) << "symbol " << sym;
}

} // namespace
