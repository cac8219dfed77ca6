// The protocol halves of players as the worlds' half managers make them:
// kind 73 is a server half in the server world's manager and a client half
// in a client world's.
#pragma once

// Installs both makers; the program does so once at start-up, before any
// world makes a player.
void RegisterPlayerHalves();
