// The application's side of the audio emulation: the guest's audio interrupt.
#pragma once

// Runs the guest's level-4 (audio) interrupt handler to its end. Called by render_sound
// at a sample end of a channel whose interrupt is enabled; the handler may write the
// audio registers again.
void sound_irq();
