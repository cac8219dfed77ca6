// The program's sound: one CSoundManager on OpenAL Soft, reached by the shell
// (start-up, window activation, zone changes), the camera (the listener) and,
// through the shared sound interface, the client world's objects.
#pragma once

#include "app/shell_services.h"

class CSoundManager;
class IMusicStream;
class IUnitSampleLister;

// Made on first use; opened by the start-up's sound step only.
CSoundManager& GetProgramSoundManager();

// The units database's listing of sample names: the open sound manager's
// packs; while sound is off, the same two packs read on their own.
IUnitSampleLister& GetProgramSampleLister();

// Sets the shell's sound (when none is set) and the camera's listener.
void InstallShellSound(ShellSystems& systems);
// The stream the client world's music plays on: the program's sound manager
// once the shell's own sound is installed, else none (no music system).
IMusicStream* GetProgramMusicStream();

// The client world's zone load: silent, everything stopped, the zone's reverb.
void OnSoundZoneLoad(bool dungeon);
// The zone's reverb when effects are heard: a dungeon's echo, else none.
void SetZoneReverb(bool dungeon);
// The client tick: the volumes from the settings at the given tick after a
// zone load, then the manager's tick.
void OnSoundClientTick(int ticksSinceLoad, int volumeTick);
