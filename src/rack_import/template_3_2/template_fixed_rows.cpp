// Rows every converted session starts from: the lookup tables in full, then
// one row of each settings table and the bookkeeping rows.
#include "rack_import/template_3_2/template_parts.h"

namespace TCPRD9i {
namespace mixer_template {

const char* const kFixedRowsSql = R"SQL(INSERT INTO `src_routing_type` (`id`, `name`) VALUES (-1, 'not specified'), (0, 'Pre'), (1, 'Post');
INSERT INTO `dst_routing_type` (`id`, `name`) VALUES (-1, 'not specified'), (0, 'Audio'), (1, 'Side chain'), (2, 'Control'), (3, 'MirroringDestination'), (4, 'ProxyToIO'), (5, 'TrackToProxy'), (6, 'IOToExtInsert');
INSERT INTO `clock_type` (`id`, `name`) VALUES (-1, 'Invalid'), (0, 'Stream'), (1, 'Word'), (2, 'Internal'), (3, 'SOE Slave');
INSERT INTO `device_gender` (`id`, `name`) VALUES (-1, 'Undefined'), (0, 'IOBox'), (1, 'DAW'), (2, 'Host'), (3, 'TSS');
INSERT INTO `device_channel_type` (`id`, `name`) VALUES (0, 'Input'), (1, 'Output');
INSERT INTO `iobox_emulation_mode` (`id`, `name`) VALUES (-1, 'Invalid'), (0, 'Card'), (1, 'IO'), (2, 'Hybrid Card'), (3, 'Hybrid IO');
INSERT INTO `io_banks` (`id`, `name`) VALUES (-1, 'None'), (0, 'Bank# 0'), (1, 'Bank# 1');
INSERT INTO `cluster_type` (`id`, `name`) VALUES (-1, 'Dummy'), (0, 'Input'), (1, 'Group'), (2, 'Aux'), (3, 'Main'), (4, 'Center'), (5, 'Mono'), (6, 'Matrix'), (7, 'Cue'), (8, 'TalkBack'), (9, 'Global'), (10, 'Inputs'), (11, 'Outputs'), (12, 'DCA'), (13, 'MuteGroups'), (14, 'Offload'), (15, 'IOProxy'), (16, 'SoloMuteGroup'), (17, 'DelayGroups'), (18, 'ExtInsert'), (19, 'AutoMix'), (20, 'AutoMixAll'), (21, 'LatencyGroups');
INSERT INTO `setup_type` (`id`, `name`) VALUES (-1, 'BOTH'), (0, 'SETUP_A'), (1, 'SETUP_B');
INSERT INTO `sample_rates` (`id`, `name`) VALUES (44100, '44100'), (48000, '48000'), (88200, '88200'), (96000, '96000'), (176400, '176400'), (192000, '192000');
INSERT INTO `mixer_settings_bus_modes` (`id`, `name`) VALUES (0, 'LCRM-LR'), (1, 'LCRM-LRMM');
INSERT INTO `mixer_settings_aux_busses` (`id`, `name`) VALUES (8, 'aux bus count is 8'), (16, 'aux bus count is 16');
INSERT INTO `mixer_settings_mtx_busses` (`id`, `name`) VALUES (0, 'mtx bus count is 0'), (8, 'mtx bus count is 8');
INSERT INTO `mixer_settings_channels` (`id`, `name`) VALUES (-1, 'input channels are as per debug conf'), (32, 'input channels are 32'), (48, 'input channels are 48'), (64, 'input channels are 64');
INSERT INTO `mixer_settings_delay_group_scheme` (`id`, `name`) VALUES (-1, 'Non'), (0, 'All'), (1, 'Bus'), (2, 'Ltc');
INSERT INTO `recovery_type` (`id`, `name`) VALUES (0, 'Recovery type 0'), (1, 'Recovery type 1'), (2, 'Recovery type 2');
INSERT INTO `mixer_settings_load_session_opt` (`id`, `name`) VALUES (0, 'Load last session and first snapshot'), (1, 'Load last session with last snapshot'), (2, 'New session'), (3, 'Load last session with last state'), (4, 'Session template');
INSERT INTO `autosave_types` (`id`, `name`) VALUES (-1, 'deactive'), (0, 'active'), (1, 'on inteval'), (2, 'on snapshot edit');
INSERT INTO `meter_scales` (`id`, `name`) VALUES (0, 'dBFS'), (1, 'dBu');
INSERT INTO `meter_behavior` (`id`, `name`) VALUES (0, 'Peak'), (1, 'RMS');
INSERT INTO `input_meter` (`id`, `name`) VALUES (0, 'Pre digital trim'), (1, 'Post digital trim');
INSERT INTO `output_meter_value` (`id`, `name`) VALUES (0, 'Pre fader'), (1, 'Post fader');
INSERT INTO `delay_units` (`id`, `name`) VALUES (0, 'samples'), (1, 'milliseconds'), (2, 'feet'), (3, 'meters');
INSERT INTO `solo_modes` (`id`, `name`) VALUES (-1, 'N/A'), (0, 'Cue assignment'), (1, 'Solo In Place All'), (2, 'Solo In Place Partial');
INSERT INTO `mute_modes` (`id`, `name`) VALUES (-1, 'N/A'), (0, 'TrackFader'), (1, 'AllRoute');
INSERT INTO `sr_preference` (`id`, `name`) VALUES (-1, 'Invalid'), (0, 'Follower'), (1, 'Requester');
INSERT INTO `cue_alternate_modes` (`id`, `name`) VALUES (0, 'Input'), (1, 'PreFader'), (2, 'PostFader'), (3, 'PostPan');
INSERT INTO `hot_snapshots` (`id`, `snapshot_id`) VALUES (0, NULL), (1, NULL), (2, NULL), (3, NULL), (4, NULL), (5, NULL), (6, NULL), (7, NULL);
INSERT INTO `snapshot` (`id`, `number`, `name`, `note`, `info`) VALUES (-1, -1, 'Active', '', ''), (-2, -2, 'Backup', '', '');
INSERT INTO `recalled_snapshot` (`number`) VALUES (-1);
INSERT INTO `mixer_settings` (`bus_mode`, `mixer_channel_count`, `delay_group_scheme`, `use_plgs_delay_comp`, `lock_plug`, `lock_route`, `lock_surface`, `lock_password`, `lock_snapshots`, `lock_remote`, `lock_inventory`, `load_session_opt`, `load_fullscreen`, `load_separate`, `sample_rate`, `processing_buffer_size`, `recovery_type`, `aux_busses_count`, `autosave_interval`, `mtx_busses_count`, `autosave_type`, `gantry_channels`, `daw_channels`, `user_sample_rate`, `solo_mode`, `mute_mode`, `sample_rate_preference`, `cue_alt_mode`, `cue_alt_track_type`, `cue_alt_track_index`, `save_thread_resolution`) VALUES (0, 32, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 48000, 40, 0, 8, -1, 0, -1, 32, 32, 48000, -1, -1, -1, 0, 4, 0, 500);
INSERT INTO `ui_settings` (`input_meter`, `display_overview_input`, `meter_behaviour`, `meter_scales`, `dbu_calibration_value`, `output_meter_channels`, `output_meter_groups`, `output_meter_aux`, `output_meter_masters`, `display_delay_unit`, `speed_of_sound`, `clip_threshold`, `clip_hold`, `peak_hold`) VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO `password` (`password`) VALUES ('');
INSERT INTO `iom_chunks` (`id`, `ref_count`, `device_id`, `vendor_id`, `iom_chunk`) VALUES (-1, 0, -1, -1, '');
INSERT INTO `snapshot_iom` (`snapshot_id`, `iom_chunk_id`, `io_bank`, `io_slot`) VALUES (-1, -1, 0, 0), (-1, -1, 0, 1), (-1, -1, 0, 2), (-1, -1, 0, 3), (-1, -1, 0, 4), (-1, -1, 0, 5), (-1, -1, 0, 6), (-1, -1, 0, 7), (-1, -1, 1, 0), (-1, -1, 1, 1), (-1, -1, 1, 2), (-1, -1, 1, 3), (-1, -1, 1, 4), (-1, -1, 1, 5), (-1, -1, 1, 6), (-1, -1, 1, 7);
INSERT INTO `clock_source_master` (`id`, `mac`, `clock_type`) VALUES (0, 0, 0);
INSERT INTO `snapshot_hot_plugins` (`snapshot_id`, `hp_1_plug_id`, `hp_2_plug_id`, `hp_3_plug_id`, `hp_4_plug_id`, `hp_5_plug_id`, `hp_6_plug_id`, `hp_7_plug_id`, `hp_8_plug_id`, `hp_9_plug_id`, `hp_10_plug_id`, `hp_11_plug_id`, `hp_12_plug_id`) VALUES (-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
INSERT INTO `config_info` (`track_type`, `num_tracks`) VALUES (0, 4), (1, 0), (2, 0), (3, 0), (4, 0), (5, 0), (6, 0), (7, 0), (8, 0), (9, 0), (10, 0), (11, 1), (12, 4), (13, 8), (14, 0), (15, 0), (16, 0), (17, 0), (18, 0), (19, 3), (20, 1), (21, 16);
INSERT INTO `info` (`id`, `application_type`, `schema_version_major`, `schema_version_minor`, `session_notes`) VALUES (0, 'com.korvo.mixer.TCTS', 3, 1, '');
)SQL";

}  // namespace mixer_template
}  // namespace TCPRD9i
