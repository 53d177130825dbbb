// One-minor schema upgrades from 2.0 to 2.12 (all but 2.5 -> 2.6 and
// 2.10 -> 2.11, which have files of their own), and the table definitions
// and chainer-count fill that the 1.3 -> 2.12 step shares with them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "legacy/conversion_context.h"

namespace gimbal {

// Recall-safe and scope tables in the form they keep from 2.3 on.
inline constexpr char kCreateRecallSafeChainerParam[] =
    "CREATE TABLE recall_safe_chainer_param ( "
    "id integer NOT NULL, track_type integer NOT NULL, track_type_index integer NOT NULL, "
    "section_type integer NOT NULL, section_index integer NOT NULL, "
    "channel_index integer NOT NULL, control_id integer NOT NULL, "
    "FOREIGN KEY ( track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
inline constexpr char kCreateRecallSafeRouting[] =
    "CREATE TABLE recall_safe_routing ( "
    "id integer NOT NULL, src_track_type integer NOT NULL, src_track_type_index integer NOT NULL, "
    "dst_track_type integer NOT NULL, dst_track_type_index integer NOT NULL, "
    "CONSTRAINT Pk_scope_routing_0 PRIMARY KEY ( id ), "
    "FOREIGN KEY ( src_track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( dst_track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
inline constexpr char kCreateScopeRouting[] =
    "CREATE TABLE scope_routing ( "
    "id integer NOT NULL, snapshot_id integer NOT NULL, "
    "src_track_type integer NOT NULL, src_track_type_index integer NOT NULL, "
    "dst_track_type integer NOT NULL, dst_track_type_index integer NOT NULL, "
    "CONSTRAINT Pk_scope_routing PRIMARY KEY ( id ), "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( src_track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( dst_track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// (cluster type, number of chainers of that type), NULL type as -999.
using ChainerCount = std::pair<int32_t, int32_t>;
void read_chainer_counts(sqlite3* db, std::vector<ChainerCount>& counts);

// Creates recalled_snapshot holding the number -1.
void create_recalled_snapshot(sqlite3* db);
// Creates config_info with one row per chainer cluster type.
void create_config_info(sqlite3* db);

void Upgrade_2_0_to_2_1(ConversionContext& context);
void Upgrade_2_1_to_2_2(ConversionContext& context);
void Upgrade_2_2_to_2_3(ConversionContext& context);
void Upgrade_2_3_to_2_4(ConversionContext& context);
void Upgrade_2_4_to_2_5(ConversionContext& context);
void Upgrade_2_6_to_2_7(ConversionContext& context);
void Upgrade_2_7_to_2_8(ConversionContext& context);
void Upgrade_2_8_to_2_9(ConversionContext& context);
void Upgrade_2_9_to_2_10(ConversionContext& context);
void Upgrade_2_11_to_2_12(ConversionContext& context);

}  // namespace gimbal
