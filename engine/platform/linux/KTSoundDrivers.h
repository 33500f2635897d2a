#pragma once
// SDL's sound drivers as a player names them in SDL_AUDIODRIVER, and the order the game tries
// them in. The one table of what SDL 2 takes (KTSoundDrivers.cpp), learnt by trying the
// installed SDL: the variable is a list split at its commas; each entry is a driver's name or
// alias, matched whole in any case (a space is part of the name); empty entries and names of
// drivers SDL lacks are passed over. Unset or empty, SDL goes through its drivers in its own
// order (SDL_GetAudioDriver), leaving out those it uses only when named.

#include <string>
#include <vector>

namespace kite {

// SDL's name of the driver that `name` stands for ("pulse", "PULSE" and "PulseAudio" give
// "pulseaudio"); empty when this SDL has no driver by that name.
std::string sdlSoundDriverNamed(const std::string& name);

// The drivers to try, in order, each once, by SDL's names: those `variable` (SDL_AUDIODRIVER's
// value) names that SDL has, or with `variable` null or empty SDL's own order. Empty when the
// variable names no driver SDL has.
std::vector<std::string> sdlSoundDriverOrder(const char* variable);

// For a driver whose try writes a line on stderr wherever its server is not there: sndio's (whose
// library then opens a card itself, writing a line when there is none); and, where PulseAudio's
// client library refuses the runtime folder (pulseRefusesRuntimeFolder), those that meet a
// PulseAudio server (ALSA's through its PulseAudio plugin's look for a running server). The sockets
// of the servers it could reach. In SDL's own order such a driver is tried in full at the first
// open of a run, and after that only while one of those sockets is there. Empty for the others.
std::vector<std::string> sdlSoundDriverServerSockets(const std::string& driver);

// True where PulseAudio's client library, asked for no server by name (PULSE_SERVER), would pass
// over the runtime folder with a line on stderr at each connection: XDG_RUNTIME_DIR is another
// user's (root with the player's environment, sudo -E) and PULSE_RUNTIME_PATH is unset.
bool pulseRefusesRuntimeFolder();

// How a driver meets a PulseAudio server: not at all; through its default device, which waits
// for good on a server that takes the connection but does not answer (ALSA's, routed to a running
// server by its PulseAudio plugin); or directly, crashing on a server without a sink besides.
enum class KTSoundDriverPulse { None, Through, Direct };
KTSoundDriverPulse sdlSoundDriverPulse(const std::string& driver);

}  // namespace kite
