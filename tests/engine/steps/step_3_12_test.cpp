// Step 3.12 on a 3.11 session holding inputs, an aux, latency groups and mute
// groups (tests/fixtures/step_3_11_groups.sql).
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/steps/step_3_12/step_3_12.h"
#include "engine/steps/steps_3_12_to_3_16_support.h"
#include "support/scratch.h"

namespace {

using namespace steps_mid_test;
using Lines = std::vector<std::string>;

std::string GroupsAt311(const std::string& dir) {
  return SessionFromFixture("step_3_11_groups.sql", dir + "/session.db");
}

std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

const Lines kLatencyGroupsAt312 = {"10|1|2.5|1|1|4", "11|0|0.75|4|0|15790320"};
const Lines kMuteGroupsAt312 = {
    "20|-1|Singer's mute|1", "20|1|Singer's mute|0", "20|2|Singer's mute|1",
    "21|-1|MuteGp:1|0",      "21|1|MuteGp:1|1",      "21|2|MuteGp:1|0"};

Lines LatencyGroups(sqlite3* db) {
  return Rows(db, "SELECT obj_id, is_active, delay, delay_units_type, delay_setting_type, color "
                  "FROM latency_group ORDER BY obj_id");
}
Lines MuteGroups(sqlite3* db) {
  return Rows(db, "SELECT obj_id, snapshot_id, name, state FROM snapshot_mute_group "
                  "ORDER BY obj_id, snapshot_id");
}

TEST(Step_3_12, UpgradeSplitsChainersAndMovesGroupsIntoTables) {
  OpenSession session(GroupsAt311(ko_test::ScratchDir()));
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_12 step(&session.connection, &info);
  step.Upgrade();
  sqlite3* db = session.db();

  EXPECT_EQ(Version(db), "3.12.0.1");
  EXPECT_EQ(Rows(db, "SELECT mac, gender, key, name FROM device_name ORDER BY key"),
            (Lines{"622536569942|1|00:90:f2:12:34:56#1|Server A",
                   "622536569942|2|00:90:f2:12:34:56#2|Server A (TSS)",
                   "177789161760246|0|a1:b2:c3:d4:e5:f6#0|Stage 'left'"}));
  // Surplus groups (latency index 2, mute index 5) are gone; unnamed mute
  // groups are named after their index, names keep their apostrophes.
  EXPECT_EQ(Rows(db, "SELECT id, obj_type, obj_index, name FROM object ORDER BY id"),
            (Lines{"0|0|0|In 1", "1|0|1|In 2", "2|2|0|Aux 1", "10|21|0|Drums delay",
                   "11|21|1|Band's delay", "20|13|0|Singer's mute", "21|13|1|MuteGp:1"}));
  EXPECT_EQ(Rows(db, "SELECT * FROM chainer ORDER BY obj_id"),
            (Lines{"0|1|2|1|1", "1|2|2|2|2", "2|2|2|2|2"}));
  EXPECT_EQ(LatencyGroups(db), kLatencyGroupsAt312);
  EXPECT_EQ(MuteGroups(db), kMuteGroupsAt312);
  EXPECT_EQ(Rows(db, "SELECT * FROM delay_setting_type ORDER BY id"), (Lines{"0|Auto", "1|Manual"}));
  EXPECT_EQ(Rows(db, "SELECT * FROM delay_units_type ORDER BY id"),
            (Lines{"0|Samples", "1|ms", "2|Feet", "3|Meters", "4|MicroSec"}));

  // The groups' chainers took their plugs, snapshot rows and the assignment
  // of the surplus group with them.
  EXPECT_EQ(Rows(db, "SELECT id FROM plug ORDER BY id"), (Lines{"1", "2", "3", "4"}));
  EXPECT_EQ(Rows(db, "SELECT id FROM snapshot_plugin ORDER BY id"), (Lines{"1", "2", "3", "4"}));
  EXPECT_EQ(Rows(db, "SELECT id FROM snapshot_assignment ORDER BY id"), (Lines{"1", "3"}));
  EXPECT_EQ(Rows(db, "SELECT chainer_id FROM talk_back_specific_data"), (Lines{"2"}));
  // Unnamed input channels in every snapshot above -2.
  EXPECT_EQ(Rows(db, "SELECT id, chainer_id, snapshot_id, name FROM snapshot_chainer ORDER BY id"),
            (Lines{"1|0|-2|", "2|0|-1|Channel 0", "3|0|1|Channel 0", "4|0|2|Channel 0",
                   "5|1|-1|Kick", "6|1|1|Channel 1", "7|2|-1|"}));
  EXPECT_EQ(One(db, "SELECT name FROM cluster_type WHERE id=23"), "CtrlRoomGrp");
  EXPECT_EQ(Rows(db, "SELECT * FROM config_info WHERE track_type IN (22, 23) ORDER BY track_type"),
            (Lines{"22|0", "23|0"}));

  // The 3.12 references are in place and enforced.
  EXPECT_EQ(Rows(db, "SELECT \"table\", \"to\" FROM pragma_foreign_key_list('plug')"),
            (Lines{"chainer|obj_id"}));
  EXPECT_EQ(Rows(db, "SELECT \"table\", \"to\" FROM pragma_foreign_key_list('snapshot_assignment') "
                     "WHERE \"from\" IN ('src_id', 'dst_id')"),
            (Lines{"object|id", "object|id"}));
  EXPECT_EQ(Rows(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL AND "
                     "tbl_name IN ('object', 'plug', 'snapshot_chainer', 'snapshot_assignment', "
                     "'chainer') ORDER BY name"),
            (Lines{"Idx_object_type", "Idx_snapshot_assignment_snapshot", "idx_plug",
                   "idx_snapshot_chainer_id", "idx_snapshot_chainer_snapshot_id"}));
  EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master WHERE type='view'"), "3");
  EXPECT_TRUE(ForeignKeysOn(db));
  ExpectIntact(db);
}

// The downgraded group presets, decoded with Python's struct: track type and
// index, ControlId, value at byte 60, the three text fields and the trailer.
const char kDecodeGroupPresets[] = R"PY(
import base64, re, sqlite3, struct, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("""SELECT p.chainer_id, sp.snapshot_id, sp.fw_posx, sp.fw_posy, pp.preset
                     FROM snapshot_plugin sp JOIN plug p ON p.id=sp.plug_id
                     JOIN plugin_preset pp ON pp.id=sp.preset_id
                     WHERE p.slot=-1 AND p.chainer_id IN (10, 11, 20, 21)
                     ORDER BY p.chainer_id, sp.snapshot_id""").fetchall()
for chainer, snapshot, x, y, preset in rows:
    name = re.search(r'Name="([^"]*)"', preset).group(1)
    blob = base64.b64decode(re.search(r'<Mixer_Controls>([^<]*)<', preset).group(1))
    assert len(blob) % 492 == 0
    out = []
    for at in range(0, len(blob), 492):
        h = struct.unpack_from('<8i', blob, at)
        v = blob[at + 32: at + 492]
        size, zero = struct.unpack_from('<ii', v, 0)
        copy = struct.unpack_from('<8i', v, 24)
        value, = struct.unpack_from('<d', v, 60)
        texts = [v[o:o + 128].split(b'\0')[0].decode() for o in (68, 196, 324)]
        trailer = struct.unpack_from('<ii', v, 452)
        assert h[:2] == (32, 0) and size == 460 and zero == 0 and copy == h
        assert v[8:24] == bytes(16) and trailer == (-1, -1)
        out.append('%d/%d %s %r %s/%s/%s' % (h[2], h[3], h[4:], value, *texts))
    print(chainer, snapshot, x, y, name, ' ; '.join(out))
)PY";

TEST(Step_3_12, DowngradeRebuildsGroupChainersWithTheirPresets) {
  const std::string path = GroupsAt311(ko_test::ScratchDir());
  {
    OpenSession session(path);
    FakeSessionInfo info(eOrcaAppType);
    CConverter_3_12 step(&session.connection, &info);
    step.Upgrade();
    step.Downgrade();
    sqlite3* db = session.db();

    EXPECT_EQ(Version(db), "3.11.0.0");
    EXPECT_EQ(Rows(db, "SELECT * FROM device_name ORDER BY gender"),
              (Lines{"177789161760246|0|Stage 'left'", "622536569942|1|Server A",
                     "622536569942|2|Server A (TSS)"}));
    EXPECT_EQ(Rows(db, "SELECT id, name, cluster_type, cluster_type_index FROM chainer ORDER BY id"),
              (Lines{"0|In 1|0|0", "1|In 2|0|1", "2|Aux 1|2|0", "10|Drums delay|21|0",
                     "11|Band's delay|21|1", "20|Singer's mute|13|0", "21|MuteGp:1|13|1"}));
    for (const char* table : {"object", "latency_group", "delay_units_type", "delay_setting_type",
                              "snapshot_mute_group"})
      EXPECT_FALSE(HasTable(db, table)) << table;
    EXPECT_EQ(One(db, "SELECT count(*) FROM cluster_type WHERE id=23"), "0");
    EXPECT_EQ(One(db, "SELECT count(*) FROM config_info WHERE track_type IN (22, 23)"), "0");
    // A latency group gets a snapshot chainer row and a snapshot plug-in
    // row in every snapshot; a mute group one of each per snapshot above -2,
    // named as stored for that snapshot.
    EXPECT_EQ(Rows(db, "SELECT chainer_id, snapshot_id, name FROM snapshot_chainer "
                       "WHERE chainer_id >= 10 ORDER BY chainer_id, snapshot_id"),
              (Lines{"10|-2|Drums delay", "10|-1|Drums delay", "10|1|Drums delay",
                     "10|2|Drums delay", "11|-2|Band's delay", "11|-1|Band's delay",
                     "11|1|Band's delay", "11|2|Band's delay", "20|-1|Singer's mute",
                     "20|1|Singer's mute", "20|2|Singer's mute", "21|-1|MuteGp:1",
                     "21|1|MuteGp:1", "21|2|MuteGp:1"}));
    EXPECT_EQ(Rows(db, "SELECT \"table\", \"to\" FROM pragma_foreign_key_list('plug')"),
              (Lines{"chainer|id"}));
    EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master WHERE name IN "
                      "('Idx_snapshot_assignment_snapshot', 'Idx_object_type')"),
              "0");
    EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master WHERE name='idx_chainer_0'"), "1");
    EXPECT_TRUE(ForeignKeysOn(db));
    ExpectIntact(db);
  }

  const std::string lg11 =
      "21/1 (10, -1, -1, 6) 0.0 1/{ST:Delay; CID:OnOff}/ ; "
      "21/1 (0, -1, -1, 10) 0.75 0/{ST:Input; CID:DelayTime}/micro ; "
      "21/1 (10, -1, -1, 8) 4.0 0/{ST:Delay; CID:LatencyUnits}/sam ; "
      "21/1 (10, -1, -1, 7) 0.0 /{ST:Delay; CID:Type}/ ; "
      "21/1 (18, -1, -1, -1) 15790320.0 /{ST:18; CID:-1}/ ; "
      "21/1 (0, -1, -1, 9) 0.0 1/{ST:Input; CID:DelayOnOff}/";
  const std::string lg10 =
      "21/0 (10, -1, -1, 6) 1.0 1/{ST:Delay; CID:OnOff}/ ; "
      "21/0 (0, -1, -1, 10) 2.5 0/{ST:Input; CID:DelayTime}/micro ; "
      "21/0 (10, -1, -1, 8) 1.0 0/{ST:Delay; CID:LatencyUnits}/sam ; "
      "21/0 (10, -1, -1, 7) 1.0 /{ST:Delay; CID:Type}/ ; "
      "21/0 (18, -1, -1, -1) 4.0 /{ST:18; CID:-1}/ ; "
      "21/0 (0, -1, -1, 9) 1.0 1/{ST:Input; CID:DelayOnOff}/";
  auto mute = [](int index, const char* value) {
    return std::string("13/") + std::to_string(index) + " (7, -1, -1, 11) " + value +
           " /{ST:Output; CID:MuteOnOff}/";
  };
  Lines expected;
  for (int snapshot : {-2, -1, 1, 2})
    expected.push_back("10 " + std::to_string(snapshot) + " -9999 -9999 LatencyGroup " + lg10);
  for (int snapshot : {-2, -1, 1, 2})
    expected.push_back("11 " + std::to_string(snapshot) + " -9999 -9999 LatencyGroup " + lg11);
  expected.push_back("20 -1 -999 -999 MuteGroup " + mute(0, "1.0"));
  expected.push_back("20 1 -999 -999 MuteGroup " + mute(0, "0.0"));
  expected.push_back("20 2 -999 -999 MuteGroup " + mute(0, "1.0"));
  expected.push_back("21 -1 -999 -999 MuteGroup " + mute(1, "0.0"));
  expected.push_back("21 1 -999 -999 MuteGroup " + mute(1, "1.0"));
  expected.push_back("21 2 -999 -999 MuteGroup " + mute(1, "0.0"));
  std::string joined;
  for (const auto& line : expected) joined += line + "\n";
  EXPECT_EQ(RunPython(kDecodeGroupPresets, path), joined);
}

// Up, down and up again gives the same 3.12 groups: the written presets read
// back as what was stored.
TEST(Step_3_12, RoundTripKeepsGroupSettings) {
  OpenSession session(GroupsAt311(ko_test::ScratchDir()));
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_12 step(&session.connection, &info);
  step.Upgrade();
  step.Downgrade();
  step.Upgrade();
  EXPECT_EQ(LatencyGroups(session.db()), kLatencyGroupsAt312);
  EXPECT_EQ(MuteGroups(session.db()), kMuteGroupsAt312);
  EXPECT_EQ(Rows(session.db(), "SELECT id, name FROM object WHERE obj_type IN (13, 21) ORDER BY id"),
            (Lines{"10|Drums delay", "11|Band's delay", "20|Singer's mute", "21|MuteGp:1"}));
  ExpectIntact(session.db());
}

// A Pavane target is refused in both directions before anything is written.
TEST(Step_3_12, PavaneTargetIsRefusedBeforeAnyChange) {
  const std::string dir = ko_test::ScratchDir();
  const std::string at311 = GroupsAt311(dir);
  const std::string at312 = dir + "/at312.db";
  {
    OpenSession session(at311);
    FakeSessionInfo orca(eOrcaAppType);
    CConverter_3_12(&session.connection, &orca).Upgrade();
  }
  // The 3.11 copy again, as the upgrade changed it.
  const std::string fresh311 = SessionFromFixture("step_3_11_groups.sql", dir + "/again.db");
  std::rename(at311.c_str(), at312.c_str());

  struct Case {
    std::string path;
    bool upgrade;
    const char* message;
  };
  const Case cases[] = {
      {fresh311, true,
       "CONV_3_12::CControlRoomConverter_3_12::Upgrade() - Pavane application data conversion is "
       "not supported"},
      {at312, false,
       "CONV_3_12::CControlRoomConverter_3_12::Downgrade() - Pavane application data conversion "
       "is not supported"},
  };
  for (const Case& c : cases) {
    const std::string before = ko_test::ReadFileBytes(c.path);
    {
      OpenSession session(c.path);
      FakeSessionInfo pavane(ePavaneAppType);
      CConverter_3_12 step(&session.connection, &pavane);
      EXPECT_EQ(ErrorOf([&] { step.Convert(c.upgrade); }), c.message);
      EXPECT_TRUE(ForeignKeysOn(session.db()));
    }
    EXPECT_TRUE(ko_test::ReadFileBytes(c.path) == before) << c.path << " changed";
  }
}

// A group without a name in snapshot -1: mute groups are named after their
// index, latency groups get an empty name.
TEST(Step_3_12, UnnamedGroupsGetDefaultNames) {
  OpenSession session(GroupsAt311(ko_test::ScratchDir()));
  Exec(session.db(), "DELETE FROM snapshot_chainer WHERE id IN (11, 20)");
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_12(&session.connection, &info).Upgrade();
  EXPECT_EQ(Rows(session.db(), "SELECT id, name FROM object WHERE obj_type IN (13, 21) ORDER BY id"),
            (Lines{"10|Drums delay", "11|", "20|MuteGp:0", "21|MuteGp:1"}));
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM object WHERE name IS NULL"), "0");
}

// The group plugs and the rows referring to them go ahead of the cascading
// delete of the group chainers while every reference to plug is a plain
// cascade; otherwise the cascade runs through them, by the session's own
// index on plug_id or one the pass holds. Either way the groups, what the
// deletes leave and the indexes are the same, and references of other kinds
// still act.
TEST(Step_3_12, GroupPlugsGoAheadOfTheCascadeOnlyWhereItIsPlain) {
  struct Case {
    const char* setup;
    const char* index;  // the session's own, kept
    const char* check;  // a query on the extra table after the upgrade
    Lines expected;
  } cases[] = {
      {"", "", "SELECT 1", {"1"}},
      {"CREATE INDEX idx_scene_plugin ON snapshot_plugin ( plug_id )", "idx_scene_plugin", "SELECT 1", {"1"}},
      {"CREATE TABLE plug_note ( plug_id integer REFERENCES plug( id ) ON DELETE SET NULL ); "
       "INSERT INTO plug_note VALUES (1), (20)",
       "", "SELECT quote(plug_id) FROM plug_note ORDER BY rowid", {"1", "NULL"}},
      {"CREATE TABLE state_note ( state_id integer REFERENCES snapshot_plugin( id ) ON DELETE CASCADE ); "
       "INSERT INTO state_note VALUES (1), (21)",
       "", "SELECT state_id FROM state_note", {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    OpenSession session(GroupsAt311(ko_test::ScratchDir()));
    if (*c.setup) Exec(session.db(), c.setup);
    FakeSessionInfo info(eOrcaAppType);
    CConverter_3_12(&session.connection, &info).Upgrade();
    EXPECT_EQ(MuteGroups(session.db()), kMuteGroupsAt312);
    EXPECT_EQ(LatencyGroups(session.db()), kLatencyGroupsAt312);
    EXPECT_EQ(Rows(session.db(), "SELECT id FROM plug ORDER BY id"), (Lines{"1", "2", "3", "4"}));
    EXPECT_EQ(Rows(session.db(), "SELECT id FROM snapshot_plugin ORDER BY id"), (Lines{"1", "2", "3", "4"}));
    EXPECT_EQ(Rows(session.db(), "SELECT name FROM sqlite_master WHERE tbl_name='snapshot_plugin' AND "
                                 "type='index'"),
              *c.index ? Lines{c.index} : Lines{});
    EXPECT_EQ(Rows(session.db(), c.check), c.expected);
    ExpectIntact(session.db());
  }
}

// Of several states of a group's plug in one snapshot, the preset with the
// lowest id that has a row is the one read.
TEST(Step_3_12, SeveralStatesInASnapshotReadTheLowestPresetWithARow) {
  OpenSession session(GroupsAt311(ko_test::ScratchDir()));
  // Snapshot 1 of group 20 held preset 111 (off); 105 has no row, 110 is on.
  Exec(session.db(), "PRAGMA foreign_keys=OFF");
  Exec(session.db(), "INSERT INTO snapshot_plugin VALUES (28, 20, 105, 1, -1, 0, 0, 1, -9999, -9999, 0), "
                     "(29, 20, 110, 1, -1, 0, 0, 1, -9999, -9999, 0)");
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_12(&session.connection, &info).Upgrade();
  EXPECT_EQ(One(session.db(), "SELECT state FROM snapshot_mute_group WHERE obj_id=20 AND snapshot_id=1"), "1");
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM snapshot_plugin WHERE id IN (28, 29)"), "0");
}

// Row ids beyond 32 bits still name the row they belong to.
TEST(Step_3_12, DeviceNamesWithLargeRowIdsKeepTheirKeys) {
  OpenSession session(GroupsAt311(ko_test::ScratchDir()));
  Exec(session.db(), "UPDATE device_name SET rowid=4294967297 WHERE gender=0");
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_12(&session.connection, &info).Upgrade();
  EXPECT_EQ(Rows(session.db(), "SELECT key, name FROM device_name ORDER BY key"),
            (Lines{"00:90:f2:12:34:56#1|Server A", "00:90:f2:12:34:56#2|Server A (TSS)",
                   "a1:b2:c3:d4:e5:f6#0|Stage 'left'"}));
}

// With no latency groups configured, every latency-group chainer and object
// goes and the type tables are still filled.
TEST(Step_3_12, NoLatencyGroupsConfiguredRemovesThemAll) {
  OpenSession session(GroupsAt311(ko_test::ScratchDir()));
  Exec(session.db(), "UPDATE config_info SET num_tracks=0 WHERE track_type=21");
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_12 step(&session.connection, &info);
  step.Upgrade();
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM latency_group"), "0");
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM delay_setting_type"), "2");
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM object WHERE obj_type=21"), "0");
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM plug WHERE chainer_id IN (10, 11, 12)"), "0");
  ExpectIntact(session.db());

  step.Downgrade();
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM chainer WHERE cluster_type=21"), "0");
  EXPECT_FALSE(HasTable(session.db(), "delay_units_type"));
  ExpectIntact(session.db());
}

// Two names of one MAC and gender, possible in 3.12 under different keys,
// become one row.
TEST(Step_3_12, DowngradeKeepsOneNamePerMacAndGender) {
  OpenSession session(GroupsAt311(ko_test::ScratchDir()));
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_12 step(&session.connection, &info);
  step.Upgrade();
  Exec(session.db(), "INSERT INTO device_name VALUES (622536569942, 1, 'other-key', 'Server B')");
  step.Downgrade();
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM device_name WHERE mac=622536569942 AND gender=1"), "1");
  ExpectIntact(session.db());
}

// A group preset whose blob does not fit its records fails the step before
// its first commit: the file stays as it was.
TEST(Step_3_12, UnreadableGroupPresetFailsBeforeAnyCommit) {
  const std::string path = GroupsAt311(ko_test::ScratchDir());
  {
    OpenSession session(path);
    // The preset of latency group 1 cut in the middle of its first value record.
    Exec(session.db(),
         "UPDATE plugin_preset SET preset='<PresetChunkXMLTree version=\"3\" Name=\"LatencyGroup\">"
         "<Preset><Mixer_Controls>IAAAAAAAAAAVAAAAAQAAAAoAAAD//////////wYAAADMAQAAAAAAAA=="
         "</Mixer_Controls></Preset></PresetChunkXMLTree>' WHERE id=102");
  }
  const std::string before = ko_test::ReadFileBytes(path);
  {
    OpenSession session(path);
    FakeSessionInfo info(eOrcaAppType);
    CConverter_3_12 step(&session.connection, &info);
    EXPECT_EQ(ErrorOf([&] { step.Upgrade(); }),
              "CONV_3_12::CControlTrackPresetConverter_3_11::LoadFromPresetStringToObjectData() - "
              "Unknown error");
  }
  EXPECT_TRUE(ko_test::ReadFileBytes(path) == before) << "the session changed";
}

// A failure after the group passes keeps what they committed: the groups are
// converted, the views are gone, and the version still says 3.11.
TEST(Step_3_12, FailureAfterTheGroupPassesKeepsTheirCommits) {
  OpenSession session(GroupsAt311(ko_test::ScratchDir()));
  Exec(session.db(), "INSERT INTO cluster_type VALUES (23, 'Taken')");
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_12 step(&session.connection, &info);
  EXPECT_THROW(step.Upgrade(), mixer_session::sqlite_error_base);
  EXPECT_EQ(Version(session.db()), "3.11.0.0");
  EXPECT_EQ(LatencyGroups(session.db()), kLatencyGroupsAt312);
  EXPECT_EQ(MuteGroups(session.db()), kMuteGroupsAt312);
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM sqlite_master WHERE type='view'"), "0");
  EXPECT_TRUE(ForeignKeysOn(session.db()));
}

}  // namespace
