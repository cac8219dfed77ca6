// The program's one set of game sessions, behind its game flow.
#pragma once

#include "world/lobby_hosts.h"

class CGameFlow;
class CWorldServer;

CLobbySessions& GetLobbySessions();
// Makes the sessions the flow's, serving the server world's peers, with the
// game port, the master host of the settings and the client world's texts.
void AttachLobbySessions(CGameFlow& flow, CWorldServer& world);
// Closes the sessions and lets the flow's requests reach them no more.
void DetachLobbySessions();
