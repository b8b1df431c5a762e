// One frame of audio output: a left and a right sample.
#pragma once

struct stereo {
    float left;
    float right;
};
typedef stereo stereo_t;
