// The program-wide objects: the settings record, the console session and the
// TFTP engine. The front end creates them when it starts (the main dialog
// when it is made) and deletes them when it goes; every part that needs one
// reaches it through its pointer.
// g_pSetData lives with the settings record and g_pRouterConsole with the
// console session; the TFTP engine's pointer is defined here.
#pragma once

#include "console/router_console.h"
#include "settings/set_data.h"
#include "tftp/tftp_client.h"

extern CTftpClient* g_pTftpClient;
