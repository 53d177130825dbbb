// Ops 1 to 6 and 8: devices, channel counts, I/O module chunks, clock master,
// sample rate and network buffer size.
#include "op_harness.h"

#include "rack_import/ops/device_assign_cx.h"

#include <gtest/gtest.h>

namespace {

using op_family_test::OpRun;
using TCPRD9i::DeviceAssignCx;

// (gender, assign, id): (0, 3, 4), (0, 7, 2), (1, 0, 9), (2, 5, 1), and an
// I/O box with assign -1 (id 3) that must leave no trace.
const char kDevices[] =
    "INSERT INTO device VALUES (4, 0, 3, 11, 'v1', 'box a', 8, 8);"
    "INSERT INTO device VALUES (2, 0, 7, 12, 'v2', 'box b', 16, 16);"
    "INSERT INTO device VALUES (9, 1, 0, 13, 'v3', 'daw', 2, 2);"
    "INSERT INTO device VALUES (1, 2, 5, 14, 'v4', 'server', 64, 64);"
    "INSERT INTO device VALUES (3, 0, -1, 15, 'v5', 'unassigned', 4, 4);"
    "INSERT INTO device_iobox VALUES (4, 'b1', 70, 80), (2, 'b2', 71, 81), (3, 'b3', 72, 82);"
    "INSERT INTO device_daw VALUES (9, 'studio-host'), (3, 'stray');"
    "INSERT INTO device_iobox_channel_count VALUES (4, 0, 44100, 8), (4, 0, 48000, 16), "
    "(4, 0, 96000, 32), (2, 0, 48000, 4), (2, 1, 48000, 6), (3, 0, 48000, 99);";

// Ops 1 to 4 drop the device with assign -1 together with its iobox, daw and channel-count rows.
// The four kept devices get ids 4 to 7. Gender 2 is written as 3.
TEST(DeviceOps, DevicesTakeNewIdsAssignsAndGenders) {
  OpRun run(kDevices);
  run.Run({1, 2, 3, 4});
  EXPECT_EQ(run.Rows("SELECT id, device_gender, assign, mac, description, io_bank, is_exclusive, "
                     "owner_uuid, ownership_state, is_orphan, is_share_preamp FROM device ORDER BY id"),
            (std::vector<std::vector<std::string>>{
                {"4", "0", "0", "11", "box a", "0", "1", "", "0", "0", "1"},
                {"5", "0", "1", "12", "box b", "0", "1", "", "0", "0", "1"},
                {"6", "1", "2", "13", "daw", "0", "1", "", "0", "0", "1"},
                {"7", "3", "5", "14", "server", "0", "1", "", "0", "0", "1"}}));

  // device_assign_cx maps each (gender, source assign) pair to a new assign. Gender 0 and 1
  // assigns are numbered in turn from 0: (0,3) gives 0, (0,7) gives 1 and (1,0) gives 2. Gender 2
  // keeps its 5. next_assign is 3, the next free number after those three.
  const DeviceAssignCx& assigns =
      TCPRD9i::BlackboardVar<DeviceAssignCx>(run.cx().variables, "device_assign_cx");
  const std::map<std::pair<int64_t, int64_t>, int64_t> expected{
      {{0, 3}, 0}, {{0, 7}, 1}, {{1, 0}, 2}, {{2, 5}, 5}};
  EXPECT_EQ(assigns.assign_of, expected);
  EXPECT_EQ(assigns.next_assign, 3);

  // Largest count per channel type; a box without output rows keeps 0, the
  // dropped device's counts go nowhere.
  EXPECT_EQ(run.Rows("SELECT id, max_in_channel_count, max_out_channel_count FROM device ORDER BY id"),
            (std::vector<std::vector<std::string>>{
                {"4", "32", "0"}, {"5", "4", "6"}, {"6", "0", "0"}, {"7", "0", "0"}}));
  // iobox rows follow their device to its new id: source 2 becomes 5, and source 3 is gone. The
  // new columns all start at 0.
  EXPECT_EQ(run.Rows("SELECT id, boot_version, vendor_id, device_id, emulation_mode, midi_capable, "
                     "assigned_to_midi FROM device_iobox ORDER BY id"),
            (std::vector<std::vector<std::string>>{{"4", "b1", "70", "80", "0", "0", "0"},
                                                   {"5", "b2", "71", "81", "0", "0", "0"}}));
  // The daw row moves from source id 9 to 6. The "stray" row of the dropped device is not copied.
  EXPECT_EQ(run.Rows("SELECT id, hostname FROM device_daw"),
            (std::vector<std::vector<std::string>>{{"6", "studio-host"}}));
  EXPECT_EQ(run.IntegrityProblems(), "");
}

// With the first row dropped, the kept device keeps its source id 6. Its source assign 2 is still
// renumbered to 0.
TEST(DeviceOps, DroppedFirstDeviceLetsTheNextKeepItsId) {
  OpRun run("INSERT INTO device VALUES (1, 0, -1, 11, 'v', 'gone', 1, 1);"
            "INSERT INTO device VALUES (6, 0, 2, 12, 'v', 'kept', 1, 1);");
  run.Run({1});
  EXPECT_EQ(run.Column("SELECT id FROM device"), "6");
  EXPECT_EQ(run.One("SELECT assign FROM device"), "0");
}

// Without devices, the blackboard gets no device_assign_cx entry at all, rather than an empty one.
TEST(DeviceOps, NoDevicesLeaveNoAssignVariable) {
  OpRun run("");
  run.Run({1, 2, 3, 4});
  EXPECT_EQ(run.One("SELECT COUNT(*) FROM device"), "0");
  EXPECT_EQ(run.cx().variables.count("device_assign_cx"), 0u);
}

// Op 5 skips rows whose vendor is -1. It keeps only the last remaining row ('second') as id 1 with
// ref_count 1, next to the placeholder row -1 with ref_count 16.
TEST(DeviceOps, ChunksKeepTheLastKeptRowAsRowOne) {
  OpRun run("INSERT INTO last_assigned_iom_chunks VALUES (0, 7, 1, 'first'), (3, 9, 2, 'second'), "
            "(5, -1, 3, 'ignored');");
  run.Run({5});
  EXPECT_EQ(run.Rows("SELECT id, vendor_id, device_id, iom_chunk, ref_count FROM iom_chunks ORDER BY id"),
            (std::vector<std::vector<std::string>>{{"-1", "-1", "-1", "", "16"},
                                                   {"1", "9", "2", "second", "1"}}));
}

// Op 6 writes one clock master row: id 0, clock_type 2, and the mac taken from
// info.soe_master_mac.
TEST(DeviceOps, ClockMasterTakesTheSessionMac) {
  OpRun run("UPDATE info SET soe_master_mac = 123456789;");
  run.Run({6});
  EXPECT_EQ(run.Rows("SELECT id, clock_type, mac FROM clock_source_master"),
            (std::vector<std::vector<std::string>>{{"0", "2", "123456789"}}));
}

// Op 8 turns a rate of 0 or 44 into 44100 and a buffer of 0 into 40, adding one note per
// substituted value, rate first. Other values pass through. The rate fills both sample_rate and
// user_sample_rate.
TEST(DeviceOps, SampleRateAndBufferSizeWithDefaultsAndNotes) {
  struct Case {
    int rate, buffer;
    std::string expected_row;
    std::vector<std::string> notes;
  };
  const std::string rate_note = "The session had unspecified sample rate, 44100 will be used";
  const std::string buffer_note =
      "The session had unspecified network processing buffer size, 40 samples will be used";
  const std::vector<Case> cases{
      {48000, 0, "48000 48000 40", {buffer_note}},
      {0, 0, "44100 44100 40", {rate_note, buffer_note}},
      {96000, 64, "96000 96000 64", {}},
      // The rack schema's default: a session that never set its rate.
      {44, 64, "44100 44100 64", {rate_note}},
  };
  for (const Case& c : cases) {
    OpRun run("UPDATE info SET sampling_rate = " + std::to_string(c.rate) +
              ", network_buffer_size = " + std::to_string(c.buffer) + ";");
    run.Run({8});
    const auto row = run.Rows("SELECT sample_rate, user_sample_rate, processing_buffer_size FROM mixer_settings");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0] + " " + row[0][1] + " " + row[0][2], c.expected_row);
    std::vector<std::string> messages;
    for (const auto& note : run.cx().notes) {
      messages.push_back(note.message);
      EXPECT_EQ(note.code, 0);
      EXPECT_EQ(note.function, "TCPRD9i::OpSuperCopyBSSR");
    }
    EXPECT_EQ(messages, c.notes);
    // The blackboard's sample_rate equals the first field of the row, for example 44100 when the
    // source held 0.
    EXPECT_EQ(TCPRD9i::BlackboardVar<int64_t>(run.cx().variables, "sample_rate"),
              std::stoll(c.expected_row.substr(0, c.expected_row.find(' '))));
  }
}

// Op 8 with no info row throws std::out_of_range instead of writing defaults.
TEST(DeviceOps, SessionWithoutInfoRowFails) {
  OpRun run("DELETE FROM info;");
  EXPECT_THROW(run.Run({8}), std::out_of_range);
}

}  // namespace
