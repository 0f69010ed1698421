/*
 * Holds the program-wide TFTP engine pointer, null until it is set.
 */
#include "run/program_objects.h"

CTftpClient* g_pTftpClient = nullptr;
