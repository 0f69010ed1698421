// What the router check makes of a connection attempt's code (the hint it
// gives when no router answered is in texts/router_check_texts.h).
#pragma once

// True for the codes that prove a router answered even though the login
// went no further: 0, a refused login or administrator password, another
// administrator, another model.
bool RouterAnswered(int nCode);
