// The game's data at start: the built-in demo guest's, or the user's own files.
#pragma once

// Fills the game adapter's data (vantor2.h). A null name takes the demo's part;
// with a user's image, a mission disk not given does not exist. The files are all
// read and checked before anything changes: a missing or unreadable file, a wrong
// size or a splash picture that is not a 320 x 200 BMP of at most 16 colours is
// reported, naming the file, and the result is negative. 0 when all is loaded.
int load_game_data(const char *image_file, const char *mission_disk_1_file, const char *mission_disk_2_file,
                   const char *splash_file);
