// Where the player keeps its configuration files: a folder below the user's application-data
// folder that depends on the Windows version. Platform-free.
#pragma once

#include <string>

// The configuration file of a player generation (1 = conf.db, 2 = conf2.db) for this
// application-data folder and major Windows version; empty for any other generation.
std::u16string PlayerConfigFile(const std::u16string& appData, unsigned osMajor, int generation);
