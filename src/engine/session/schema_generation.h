// The layout generation of a source session, told apart by the columns of
// its table `info` (or, for a rack XML session, by the file extension).
#pragma once

#include <sqlite3.h>

#include <cstdint>

enum SchemaGeneration : int32_t {
  eGenerationUnknown = -1,
  DB_Orca = 0,
  DB_Tiercel9i = 1,
  XML_TCXS = 2,
  DB_MIxer34 = 3,
  DB_MixerDataLayer = 4,
};

// Reads the columns of `info`: its absence, an unknown column count or a
// misnamed column throw std::runtime_error with the texts the exports report.
SchemaGeneration ReadSchemaGenerationOf(sqlite3* db);
