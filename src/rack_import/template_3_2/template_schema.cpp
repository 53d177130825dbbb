// The 3.2 schema: the pragmas the op program relies on, 71 tables with their
// indexes, the device views and the reference-counting triggers of the import.
#include "rack_import/template_3_2/template_parts.h"

namespace TCPRD9i {
namespace mixer_template {

// The reference counts are kept only by the triggers at the end. An insert adds one. A delete
// subtracts one, then removes every row whose count is 0, not only the row just released. An
// update adds one to the new target and subtracts one from the old. For example, if a preset's
// count is 1 and its only snapshot_plugin row is updated to another preset, that preset's count
// falls to 0 and the preset is deleted. A preset left at its default count of 0 is removed by any
// such delete or update. Each foreign key here cascades on delete and on update.
const char* const kSchemaSql = R"SQL(PRAGMA foreign_keys = ON;
PRAGMA locking_mode = EXCLUSIVE;
--BEGIN TRANSACTION;

CREATE TABLE `autosave_types` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_autosave_types` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_autosave_types` UNIQUE ( `name` )
);

CREATE TABLE `chainer_scope` (
	`id` integer NOT NULL,
	CONSTRAINT `Pk_chainer_scope` PRIMARY KEY ( `id` )
);

CREATE TABLE `channel_recall_safe` (
	`id` integer NOT NULL,
	CONSTRAINT `Pk_channel_recall_safe` PRIMARY KEY ( `id` )
);

CREATE TABLE `clock_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_clock_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_clock_type` UNIQUE ( `name` )
);

CREATE TABLE `cluster_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_cluster_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_cluster_type` UNIQUE ( `name` )
);

CREATE TABLE `config_info` (
	`track_type` integer NOT NULL,
	`num_tracks` integer NOT NULL DEFAULT 0,
	CONSTRAINT `Pk_config_info` PRIMARY KEY ( `track_type` )
);

CREATE TABLE `cue_alternate_modes` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_cue_alternate_modes` PRIMARY KEY ( `id` )
);

CREATE TABLE `delay_units` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_delay_units` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_delay_units` UNIQUE ( `name` )
);

CREATE TABLE `device_channel_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_device_channel_type` PRIMARY KEY ( `id` )
);

CREATE TABLE `device_gender` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_device_gender` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_device_gender` UNIQUE ( `name` )
);

CREATE TABLE `device_name` (
	`mac` integer NOT NULL,
	`gender` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Idx_device_name_0` PRIMARY KEY ( `mac`, `gender` ),
	FOREIGN KEY ( `gender` ) REFERENCES `device_gender`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_device_name` ON `device_name` ( `gender` );

CREATE TABLE `dst_routing_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_dst_routing_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_dst_routing_type` UNIQUE ( `name` )
);

CREATE TABLE `factory_presets` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	`preset` text NOT NULL,
	CONSTRAINT `Pk_factory_presets` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_factory_presets` UNIQUE ( `name` )
);

CREATE TABLE `functions` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_functions` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_functions` UNIQUE ( `name` )
);

CREATE TABLE `info` (
	`id` integer NOT NULL,
	`application_type` text NOT NULL DEFAULT '',
	`schema_version_major` integer NOT NULL,
	`schema_version_minor` integer NOT NULL,
	`session_notes` text DEFAULT '',
	CONSTRAINT `Pk_info_0` PRIMARY KEY ( `id` )
);

CREATE TABLE `input_meter` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_input_meter` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_input_meter` UNIQUE ( `name` )
);

CREATE TABLE `internal_routes` (
	`id` integer NOT NULL,
	`hash` varchar(64) NOT NULL,
	`ref_count` integer NOT NULL,
	`routes` text NOT NULL,
	CONSTRAINT `Pk_internal_routes` PRIMARY KEY ( `id` )
);

CREATE TABLE `io_banks` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_io_banks` PRIMARY KEY ( `id` )
);

CREATE TABLE `iobox_emulation_mode` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_iobox_emulation_mode` PRIMARY KEY ( `id` )
);

CREATE TABLE `iom_chunks` (
	`id` integer NOT NULL,
	`ref_count` integer NOT NULL,
	`device_id` integer NOT NULL,
	`vendor_id` integer NOT NULL,
	`iom_chunk` text,
	CONSTRAINT `Pk_last_assigned_iom_chunks` PRIMARY KEY ( `id` )
);

CREATE TABLE `meter_behavior` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_meter_behavior` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_meter_behavior` UNIQUE ( `name` )
);

CREATE TABLE `meter_scales` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_meter_scales` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_meter_scales` UNIQUE ( `name` )
);

CREATE TABLE `mixer_settings_aux_busses` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_aux_busses` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_aux_busses` UNIQUE ( `name` )
);

CREATE TABLE `mixer_settings_bus_modes` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_bus_modes` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_bus_modes` UNIQUE ( `name` )
);

CREATE TABLE `mixer_settings_channels` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_channels` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_channels` UNIQUE ( `name` )
);

CREATE TABLE `mixer_settings_delay_group_scheme` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_delay_group_scheme` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_delay_group_scheme` UNIQUE ( `name` )
);

CREATE TABLE `mixer_settings_load_session_opt` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_load_session_opt` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_load_session_opt` UNIQUE ( `name` )
);

CREATE TABLE `mixer_settings_mtx_busses` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_mtx_busses` PRIMARY KEY ( `id` )
);

CREATE TABLE `mute_modes` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mute_modes` PRIMARY KEY ( `id` )
);

CREATE TABLE `output_meter_value` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_output_meter_value` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_output_meter_value` UNIQUE ( `name` )
);

CREATE TABLE `password` (
	`password` text
);

CREATE TABLE `plug_scope` (
	`id` integer NOT NULL,
	CONSTRAINT `Pk_plug_scope` PRIMARY KEY ( `id` )
);

CREATE TABLE `plugin_preset` (
	`id` integer NOT NULL,
	`hash` varchar(64) NOT NULL,
	`ref_count` integer NOT NULL DEFAULT 0,
	`preset` text NOT NULL,
	CONSTRAINT `Pk_preset` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_preset_hash` UNIQUE ( `hash` )
);

CREATE TABLE `recall_safe_chainer_param` (
	`id` integer NOT NULL,
	`track_type` integer NOT NULL,
	`track_type_index` integer NOT NULL,
	`section_type` integer NOT NULL,
	`section_index` integer NOT NULL,
	`channel_index` integer NOT NULL,
	`control_id` integer NOT NULL,
	CONSTRAINT `Pk_recall_safe_chainer_param` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `track_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_recall_safe` ON `recall_safe_chainer_param` ( `track_type` );

CREATE TABLE `recall_safe_fields` (
	`id` integer NOT NULL,
	CONSTRAINT `Pk_recall_safe_fields` PRIMARY KEY ( `id` )
);

CREATE TABLE `recall_safe_presets` (
	`id` integer NOT NULL,
	CONSTRAINT `Pk_recall_safe_presets` PRIMARY KEY ( `id` )
);

CREATE TABLE `recall_safe_routing` (
	`id` integer NOT NULL,
	`src_track_type` integer NOT NULL,
	`src_track_type_index` integer NOT NULL,
	`dst_track_type` integer NOT NULL,
	`dst_track_type_index` integer NOT NULL,
	CONSTRAINT `Pk_scope_routing_0` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `src_track_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `dst_track_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_recall_safe_routing_0` ON `recall_safe_routing` ( `src_track_type` );
CREATE INDEX `idx_recall_safe_routing_1` ON `recall_safe_routing` ( `dst_track_type` );

CREATE TABLE `recovery_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_recovery_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_recovery_type` UNIQUE ( `name` )
);

CREATE TABLE `sample_rates` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_sample_rates` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_sample_rates` UNIQUE ( `name` )
);

CREATE TABLE `session_template_path` (
	`path` text NOT NULL,
	CONSTRAINT `Pk_session_template_path` PRIMARY KEY ( `path` )
);

CREATE TABLE `setup_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_setup_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_setup_type` UNIQUE ( `name` )
);

CREATE TABLE `snapshot` (
	`id` integer NOT NULL,
	`number` integer NOT NULL,
	`name` text,
	`note` text,
	`info` text,
	`tempo` double NOT NULL DEFAULT 120,
	CONSTRAINT `Pk_scenes` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_snapshot_number` UNIQUE ( `number` )
);

CREATE TABLE `snapshot_hot_plugins` (
	`id` integer NOT NULL,
	`snapshot_id` integer NOT NULL,
	`hp_1_plug_id` integer NOT NULL,
	`hp_2_plug_id` integer NOT NULL,
	`hp_3_plug_id` integer NOT NULL,
	`hp_4_plug_id` integer NOT NULL,
	`hp_5_plug_id` integer NOT NULL,
	`hp_6_plug_id` integer NOT NULL,
	`hp_7_plug_id` integer NOT NULL,
	`hp_8_plug_id` integer NOT NULL,
	`hp_9_plug_id` integer NOT NULL,
	`hp_10_plug_id` integer NOT NULL,
	`hp_11_plug_id` integer NOT NULL,
	`hp_12_plug_id` integer NOT NULL,
	CONSTRAINT `Pk_snapshot_hot_plugins` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_snapshot_hot_plugins` ON `snapshot_hot_plugins` ( `snapshot_id` );

CREATE TABLE `snapshot_iom` (
	`id` integer NOT NULL,
	`snapshot_id` integer NOT NULL,
	`iom_chunk_id` integer NOT NULL,
	`io_bank` integer NOT NULL,
	`io_slot` integer NOT NULL,
	CONSTRAINT `Pk_snapshot_iom` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_snapshot_iom_unique_1` UNIQUE ( `snapshot_id`, `io_bank`, `io_slot` ),
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `iom_chunk_id` ) REFERENCES `iom_chunks`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `io_bank` ) REFERENCES `io_banks`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_snapshot_iom_snapshot_id` ON `snapshot_iom` ( `snapshot_id` );
CREATE INDEX `idx_snapshot_iom_iom_chunk_id` ON `snapshot_iom` ( `iom_chunk_id` );
CREATE INDEX `idx_snapshot_iom_0` ON `snapshot_iom` ( `io_bank` );

CREATE TABLE `solo_modes` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_solo_modes` PRIMARY KEY ( `id` )
);

CREATE TABLE `sr_preference` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_sr_preference` PRIMARY KEY ( `id` )
);

CREATE TABLE `src_routing_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_src_routing_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_src_routing_type` UNIQUE ( `name` )
);

CREATE TABLE `surface_data` (
	`id` integer NOT NULL,
	`driver_id` varchar(128) NOT NULL,
	`driver_version` varchar(32) NOT NULL,
	`mapper_id` varchar(128) NOT NULL,
	`data` text NOT NULL,
	CONSTRAINT `Pk_surface_data` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_surface_data` UNIQUE ( `driver_id`, `mapper_id` )
);

CREATE TABLE `ui_settings` (
	`input_meter` integer,
	`display_overview_input` boolean NOT NULL,
	`meter_behaviour` integer,
	`meter_scales` integer,
	`dbu_calibration_value` integer,
	`output_meter_channels` integer,
	`output_meter_groups` integer,
	`output_meter_aux` integer,
	`output_meter_masters` integer,
	`display_delay_unit` integer,
	`speed_of_sound` integer,
	`clip_threshold` integer,
	`clip_hold` integer,
	`peak_hold` integer,
	FOREIGN KEY ( `meter_scales` ) REFERENCES `meter_scales`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `meter_behaviour` ) REFERENCES `meter_behavior`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `input_meter` ) REFERENCES `input_meter`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `display_delay_unit` ) REFERENCES `delay_units`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `output_meter_channels` ) REFERENCES `output_meter_value`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `output_meter_groups` ) REFERENCES `output_meter_value`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `output_meter_aux` ) REFERENCES `output_meter_value`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `output_meter_masters` ) REFERENCES `output_meter_value`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_ui_settings` ON `ui_settings` ( `input_meter` );
CREATE INDEX `idx_ui_settings_0` ON `ui_settings` ( `meter_behaviour` );
CREATE INDEX `idx_ui_settings_1` ON `ui_settings` ( `meter_scales` );
CREATE INDEX `idx_ui_settings_2` ON `ui_settings` ( `output_meter_channels` );
CREATE INDEX `idx_ui_settings_3` ON `ui_settings` ( `output_meter_groups` );
CREATE INDEX `idx_ui_settings_4` ON `ui_settings` ( `output_meter_aux` );
CREATE INDEX `idx_ui_settings_5` ON `ui_settings` ( `output_meter_masters` );
CREATE INDEX `idx_ui_settings_6` ON `ui_settings` ( `display_delay_unit` );

CREATE TABLE `user_presets` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	`preset` text NOT NULL,
	CONSTRAINT `Idx_user_preset` UNIQUE ( `name` ),
	CONSTRAINT `Pk_user_presets` PRIMARY KEY ( `id` )
);

CREATE TABLE `assignable_keys` (
	`id` integer NOT NULL,
	'key' text,
	`function_id` integer NOT NULL,
	CONSTRAINT `Pk_assignable_keys` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `function_id` ) REFERENCES `functions`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_assignable_keys` ON `assignable_keys` ( `function_id` );

CREATE TABLE `chainer` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	`cluster_type` integer NOT NULL,
	`cluster_type_index` integer NOT NULL,
	`num_inputs` integer NOT NULL DEFAULT -1,
	`num_outputs` integer NOT NULL DEFAULT -1,
	`input_stem_format` integer NOT NULL DEFAULT 0,
	`output_stem_format` integer NOT NULL DEFAULT 0,
	CONSTRAINT `Pk_chainer` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_chainer_1` UNIQUE ( `cluster_type`, `cluster_type_index` ),
	FOREIGN KEY ( `cluster_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_chainer_0` ON `chainer` ( `cluster_type` );

CREATE TABLE `clock_source_master` (
	`id` integer NOT NULL,
	`clock_type` integer NOT NULL,
	`mac` bigint NOT NULL,
	CONSTRAINT `Pk_clock_source_master` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_clock_source_master_mac` UNIQUE ( `mac` ),
	FOREIGN KEY ( `id` ) REFERENCES `clock_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `Idx_clock_source_master_0` ON `clock_source_master` ( `clock_type` );

CREATE TABLE `device` (
	`id` integer NOT NULL,
	`device_gender` integer NOT NULL,
	`mac` bigint NOT NULL,
	`io_bank` integer NOT NULL,
	`assign` integer,
	`version` text,
	`description` text NOT NULL,
	`in_channel_count` integer NOT NULL,
	`out_channel_count` integer NOT NULL,
	`max_in_channel_count` integer NOT NULL,
	`max_out_channel_count` integer NOT NULL,
	`is_exclusive` boolean NOT NULL,
	`owner_uuid` text NOT NULL,
	`ownership_state` integer NOT NULL,
	`is_orphan` boolean NOT NULL,
	`is_share_preamp` boolean NOT NULL,
	CONSTRAINT `Pk_device` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_device_gender_assign` UNIQUE ( `device_gender`, `assign`, `mac` ),
	CONSTRAINT `Idx_device_mac` UNIQUE ( `device_gender`, `mac` ),
	FOREIGN KEY ( `device_gender` ) REFERENCES `device_gender`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `io_bank` ) REFERENCES `io_banks`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_device` ON `device` ( `device_gender` );
CREATE INDEX `idx_device_0` ON `device` ( `io_bank` );

CREATE TABLE `device_channel_info` (
	`id` integer NOT NULL,
	`channel_type` integer NOT NULL,
	`channel_index` integer NOT NULL,
	`major_type` text,
	`minor_type` text,
	`name` text,
	`phantom` boolean NOT NULL DEFAULT 'FALSE',
	`headphone` boolean NOT NULL DEFAULT 'FALSE',
	`pad` boolean NOT NULL DEFAULT 'FALSE',
	`gain` boolean NOT NULL DEFAULT 'FALSE',
	CONSTRAINT `Idx_device_channel_info` PRIMARY KEY ( `id`, `channel_type`, `channel_index` ),
	FOREIGN KEY ( `channel_type` ) REFERENCES `device_channel_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `id` ) REFERENCES `device`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_device_channel_info_0` ON `device_channel_info` ( `channel_type` );
CREATE INDEX `idx_device_channel_info_1` ON `device_channel_info` ( `id` );

CREATE TABLE `device_daw` (
	`id` integer NOT NULL,
	`hostname` text NOT NULL,
	CONSTRAINT `Pk_device_daw` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `id` ) REFERENCES `device`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE TABLE `device_iobox` (
	`id` integer NOT NULL,
	`boot_version` text NOT NULL,
	`device_id` integer NOT NULL,
	`vendor_id` integer NOT NULL,
	`emulation_mode` integer NOT NULL,
	`midi_capable` boolean NOT NULL DEFAULT 'false',
	`assigned_to_midi` boolean NOT NULL DEFAULT 'false',
	CONSTRAINT `Pk_device_iobox` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `id` ) REFERENCES `device`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `emulation_mode` ) REFERENCES `iobox_emulation_mode`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_device_iobox` ON `device_iobox` ( `emulation_mode` );

CREATE TABLE `talk_back_specific_data` (
	`chainer_id` integer NOT NULL,
	`preset` text NOT NULL,
	CONSTRAINT `Idx_talk_back_specific_data` UNIQUE ( `chainer_id` ),
	FOREIGN KEY ( `chainer_id` ) REFERENCES `chainer`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE TABLE `hot_snapshots` (
	`id` integer NOT NULL,
	`snapshot_id` integer,
	CONSTRAINT `Pk_hot_snapshots` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_hot_snapshots` ON `hot_snapshots` ( `snapshot_id` );

CREATE TABLE `main_daw` (
	`id` integer NOT NULL DEFAULT 0,
	`daw_id` integer NOT NULL,
	CONSTRAINT `Pk_main_daw` PRIMARY KEY ( `id` ),
	CONSTRAINT `Ck_single_record` CHECK ( id=0 ),
	FOREIGN KEY ( `daw_id` ) REFERENCES `device_daw`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_main_daw` ON `main_daw` ( `daw_id` );

CREATE TABLE `mixer_settings` (
	`bus_mode` integer NOT NULL,
	`mixer_channel_count` integer NOT NULL,
	`delay_group_scheme` integer NOT NULL,
	`use_plgs_delay_comp` boolean NOT NULL,
	`lock_plug` boolean NOT NULL,
	`lock_route` boolean NOT NULL,
	`lock_surface` boolean NOT NULL,
	`lock_password` boolean NOT NULL,
	`lock_snapshots` boolean NOT NULL,
	`lock_remote` boolean NOT NULL,
	`lock_inventory` boolean NOT NULL,
	`load_session_opt` integer NOT NULL,
	`load_fullscreen` boolean NOT NULL,
	`load_separate` boolean NOT NULL,
	`sample_rate` integer NOT NULL,
	`processing_buffer_size` integer NOT NULL,
	`recovery_type` integer NOT NULL,
	`aux_busses_count` integer NOT NULL,
	`autosave_interval` integer NOT NULL,
	`mtx_busses_count` integer NOT NULL,
	`autosave_type` integer NOT NULL,
	`gantry_channels` integer NOT NULL,
	`daw_channels` integer NOT NULL,
	`user_sample_rate` integer NOT NULL,
	`solo_mode` integer NOT NULL,
	`mute_mode` integer NOT NULL,
	`sample_rate_preference` integer NOT NULL,
	`cue_alt_mode` integer NOT NULL,
	`cue_alt_track_type` integer NOT NULL,
	`cue_alt_track_index` integer NOT NULL,
	`save_thread_resolution` integer NOT NULL,
	FOREIGN KEY ( `delay_group_scheme` ) REFERENCES `mixer_settings_delay_group_scheme`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `sample_rate` ) REFERENCES `sample_rates`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `bus_mode` ) REFERENCES `mixer_settings_bus_modes`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `aux_busses_count` ) REFERENCES `mixer_settings_aux_busses`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `mtx_busses_count` ) REFERENCES `mixer_settings_mtx_busses`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `mixer_channel_count` ) REFERENCES `mixer_settings_channels`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `recovery_type` ) REFERENCES `recovery_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `load_session_opt` ) REFERENCES `mixer_settings_load_session_opt`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `autosave_type` ) REFERENCES `autosave_types`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `user_sample_rate` ) REFERENCES `sample_rates`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `solo_mode` ) REFERENCES `solo_modes`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `sample_rate_preference` ) REFERENCES `sr_preference`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `mute_mode` ) REFERENCES `mute_modes`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `cue_alt_mode` ) REFERENCES `cue_alternate_modes`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `cue_alt_track_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_mixer_settings_0` ON `mixer_settings` ( `bus_mode` );
CREATE INDEX `idx_mixer_settings_2` ON `mixer_settings` ( `delay_group_scheme` );
CREATE INDEX `idx_mixer_settings_3` ON `mixer_settings` ( `load_session_opt` );
CREATE INDEX `idx_mixer_settings_6` ON `mixer_settings` ( `sample_rate` );
CREATE INDEX `idx_mixer_settings_10` ON `mixer_settings` ( `recovery_type` );
CREATE INDEX `idx_mixer_settings` ON `mixer_settings` ( `aux_busses_count` );
CREATE INDEX `idx_mixer_settings_5` ON `mixer_settings` ( `mtx_busses_count` );
CREATE INDEX `idx_mixer_settings_1` ON `mixer_settings` ( `mixer_channel_count` );
CREATE INDEX `idx_mixer_settings_4` ON `mixer_settings` ( `autosave_type` );
CREATE INDEX `idx_mixer_settings_7` ON `mixer_settings` ( `user_sample_rate` );
CREATE INDEX `idx_mixer_settings_8` ON `mixer_settings` ( `solo_mode` );
CREATE INDEX `Idx_mixer_settings_9` ON `mixer_settings` ( `sample_rate_preference` );
CREATE INDEX `idx_mixer_settings_11` ON `mixer_settings` ( `mute_mode` );
CREATE INDEX `idx_mixer_settings_12` ON `mixer_settings` ( `cue_alt_mode` );
CREATE INDEX `idx_mixer_settings_13` ON `mixer_settings` ( `cue_alt_track_type` );

CREATE TABLE `plug` (
	`id` integer NOT NULL,
	`chainer_id` integer NOT NULL,
	`slot` integer NOT NULL,
	`plugin_name` text NOT NULL,
	`plugin_id` integer NOT NULL,
	`disabled` boolean NOT NULL,
	`recall_safe` boolean NOT NULL DEFAULT 0,
	`side_chain` boolean NOT NULL,
	`hot_plugin` integer NOT NULL DEFAULT -1,
	`vendor_name` text DEFAULT '',
	`plug_role` integer NOT NULL DEFAULT 0,
	`ignore_latency` boolean NOT NULL DEFAULT 'FALSE',
	CONSTRAINT `Pk_plug` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_plug_slot` UNIQUE ( `slot`, `chainer_id` ),
	FOREIGN KEY ( `chainer_id` ) REFERENCES `chainer`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_plug` ON `plug` ( `chainer_id` );

CREATE TABLE `plug_sidechain` (
	`id` integer NOT NULL,
	`plug_id` integer NOT NULL,
	`AsgnType` integer NOT NULL,
	`ControlType` integer NOT NULL,
	`TrackType` integer NOT NULL,
	`TrackHandle` integer NOT NULL,
	`SectionType` integer NOT NULL,
	`SectionIndex` integer NOT NULL,
	`ChannelIndex` integer NOT NULL,
	`controlID` integer NOT NULL,
	CONSTRAINT `Pk_plugin_sidechain` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `plug_id` ) REFERENCES `plug`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_plugin_sidechain` ON `plug_sidechain` ( `plug_id` );

CREATE TABLE `recalled_snapshot` (
	`number` integer NOT NULL,
	CONSTRAINT `Pk_recalled_scene` PRIMARY KEY ( `number` ),
	FOREIGN KEY ( `number` ) REFERENCES `snapshot`( `number` ) ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE TABLE `routes` (
	`id` integer NOT NULL,
	`src_cluster_type` integer NOT NULL,
	`src_cluster_type_index` integer NOT NULL,
	`src_section_type` integer NOT NULL,
	`src_section_index` integer NOT NULL,
	`src_channel_index` integer NOT NULL,
	`src_control_id` integer NOT NULL,
	`src_asgn_type` integer NOT NULL,
	`dst_cluster_type` integer NOT NULL,
	`dst_cluster_type_index` integer NOT NULL,
	`dst_section_type` integer NOT NULL,
	`dst_section_index` integer NOT NULL,
	`dst_channel_index` integer NOT NULL,
	`dst_control_id` integer NOT NULL,
	`dst_asgn_type` integer NOT NULL,
	`status` integer NOT NULL,
	CONSTRAINT `Pk_routing_presets` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `src_asgn_type` ) REFERENCES `src_routing_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `dst_asgn_type` ) REFERENCES `dst_routing_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_routes` ON `routes` ( `src_asgn_type` );
CREATE INDEX `idx_routes_0` ON `routes` ( `dst_asgn_type` );

CREATE TABLE `scope_chainer_param` (
	`id` integer,
	`snapshot_id` integer NOT NULL,
	`track_type` integer NOT NULL,
	`track_type_index` integer NOT NULL,
	`section_type` integer NOT NULL,
	`section_index` integer NOT NULL,
	`channel_index` integer NOT NULL,
	`control_id` integer NOT NULL,
	FOREIGN KEY ( `track_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_scope_chainer` ON `scope_chainer_param` ( `track_type` );
CREATE INDEX `idx_scope_chainer_param` ON `scope_chainer_param` ( `snapshot_id` );

CREATE TABLE `scope_routing` (
	`id` integer NOT NULL,
	`snapshot_id` integer NOT NULL,
	`src_track_type` integer NOT NULL,
	`src_track_type_index` integer NOT NULL,
	`dst_track_type` integer NOT NULL,
	`dst_track_type_index` integer NOT NULL,
	CONSTRAINT `Pk_scope_routing` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `src_track_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `dst_track_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_scope_routing` ON `scope_routing` ( `snapshot_id` );
CREATE INDEX `idx_scope_routing_0` ON `scope_routing` ( `src_track_type` );
CREATE INDEX `idx_scope_routing_1` ON `scope_routing` ( `dst_track_type` );

CREATE TABLE `snapshot_chainer` (
	`id` integer NOT NULL,
	`chainer_id` integer NOT NULL,
	`snapshot_id` integer NOT NULL,
	`name` text NOT NULL,
	`internal_routes_id` integer NOT NULL,
	`preset_name` text NOT NULL DEFAULT '',
	CONSTRAINT `Pk_snapshot_chainer` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `chainer_id` ) REFERENCES `chainer`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `internal_routes_id` ) REFERENCES `internal_routes`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_snapshot_chainer_id` ON `snapshot_chainer` ( `chainer_id` );
CREATE INDEX `idx_snapshot_chainer_snapshot_id` ON `snapshot_chainer` ( `snapshot_id` );
CREATE INDEX `idx_snapshot_chainer_route` ON `snapshot_chainer` ( `internal_routes_id` );

CREATE TABLE `snapshot_plugin` (
	`id` integer NOT NULL,
	`plug_id` integer NOT NULL,
	`preset_id` integer NOT NULL,
	`snapshot_id` integer NOT NULL,
	`setup_type_id` integer NOT NULL,
	`bypass` boolean NOT NULL,
	`mute` boolean NOT NULL,
	`docked` boolean NOT NULL DEFAULT true,
	`fw_posx` integer DEFAULT -9999,
	`fw_posy` integer DEFAULT -9999,
	`fw_always_on_top` boolean DEFAULT false,
	CONSTRAINT `Pk_scene_plugin` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `plug_id` ) REFERENCES `plug`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `preset_id` ) REFERENCES `plugin_preset`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `setup_type_id` ) REFERENCES `setup_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_scene_plugin` ON `snapshot_plugin` ( `plug_id` );
CREATE INDEX `idx_scene_plugin_2` ON `snapshot_plugin` ( `preset_id` );
CREATE INDEX `idx_snapshot_plugin` ON `snapshot_plugin` ( `snapshot_id` );
CREATE INDEX `idx_snapshot_plugin_0` ON `snapshot_plugin` ( `setup_type_id` );

CREATE TABLE `snapshot_floating_window` (
	`id` integer NOT NULL,
	`plug_id` integer NOT NULL,
	`snapshot_id` integer NOT NULL,
	`posx` integer NOT NULL DEFAULT -1,
	`posy` integer NOT NULL DEFAULT -1,
	`always_on_top` boolean NOT NULL,
	CONSTRAINT `Pk_snapshot_floating_window` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `plug_id` ) REFERENCES `plug`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE TABLE `hot_plug` (
	`number` integer NOT NULL,
	`plug_id` integer DEFAULT -1,
	CONSTRAINT `Pk_hot_plug` PRIMARY KEY ( `number` ),
	FOREIGN KEY ( `plug_id` ) REFERENCES `plug`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX `idx_hot_plug` ON `hot_plug` ( `plug_id` );

CREATE VIEW `view_daw` AS SELECT `device`.`id` AS `id`, `device`.`assign` AS `assign`, `device`.`mac` AS `mac`, `device`.`io_bank` AS `io_bank`, `device`.`version` AS `version`, `device`.`description` AS `description`, `device`.`in_channel_count` AS `in_channel_count`, `device`.`out_channel_count` AS `out_channel_count`, `device`.`max_in_channel_count` AS `max_in_channel_count`, `device`.`max_out_channel_count` AS `max_out_channel_count`, `device_daw`.`hostname` AS `hostname`
FROM `device`, `device_daw`
WHERE `device`.`device_gender` = 1 AND `device`.`id` = `device_daw`.`id`;

CREATE VIEW `view_iobox` AS SELECT `device`.`id` AS `id`, `device`.`assign` AS `assign`, `device`.`mac` AS `mac`, `device`.`io_bank` AS `io_bank`, `device`.`version` AS `version`, `device`.`description` AS `description`, `device`.`in_channel_count` AS `in_channel_count`, `device`.`out_channel_count` AS `out_channel_count`, `device`.`max_in_channel_count` AS `max_in_channel_count`, `device`.`max_out_channel_count` AS `max_out_channel_count`, `device_iobox`.`boot_version` AS `boot_version`, `device_iobox`.`device_id` AS `device_id`, `device_iobox`.`vendor_id` AS `vendor_id`, `device_iobox`.`emulation_mode` AS `emulation_mode`, `device_iobox`.`midi_capable` AS `midi_capable`, `device_iobox`.`assigned_to_midi` AS `assigned_to_midi`
FROM `device`, `device_iobox`
WHERE `device`.`device_gender` = 0 AND `device`.`id` = `device_iobox`.`id`;

CREATE VIEW `view_tss` AS SELECT `device`.`id` AS `id`, `device`.`assign` AS `assign`, `device`.`mac` AS `mac`, `device`.`version` AS `version`, `device`.`description` AS `description`, `device`.`in_channel_count` AS `in_channel_count`, `device`.`out_channel_count` AS `out_channel_count`, `device`.`max_in_channel_count` AS `max_in_channel_count`, `device`.`max_out_channel_count` AS `max_out_channel_count`
FROM `device`
WHERE `device`.`device_gender` IN ( SELECT `id` FROM `device_gender` WHERE `name` = 'TSS' );

CREATE TRIGGER `delete_snapshot_chainer_trigger` AFTER DELETE ON `snapshot_chainer`
BEGIN
	UPDATE `internal_routes` SET `ref_count` = `ref_count` - 1 WHERE `id` = old.`internal_routes_id`;
	DELETE FROM `internal_routes` WHERE `ref_count` = 0;
END;

CREATE TRIGGER `delete_snapshot_iom_trigger` AFTER DELETE ON `snapshot_iom`
BEGIN
	UPDATE `iom_chunks` SET `ref_count` = `ref_count` - 1 WHERE `id` = old.`iom_chunk_id`;
	DELETE FROM `iom_chunks` WHERE `ref_count` = 0;
END;

CREATE TRIGGER `delete_snapshot_plugin_trigger` AFTER DELETE ON `snapshot_plugin`
BEGIN
	UPDATE `plugin_preset` SET `ref_count` = `ref_count` - 1 WHERE `id` = old.`preset_id`;
	DELETE FROM `plugin_preset` WHERE `ref_count` = 0;
END;

CREATE TRIGGER `insert_snapshot_chainer_trigger` AFTER INSERT ON `snapshot_chainer`
BEGIN
	UPDATE `internal_routes` SET `ref_count` = `ref_count` + 1 WHERE `id` = new.`internal_routes_id`;
END;

CREATE TRIGGER `insert_snapshot_iom_trigger` AFTER INSERT ON `snapshot_iom`
BEGIN
	UPDATE `iom_chunks` SET `ref_count` = `ref_count` + 1 WHERE `id` = new.`iom_chunk_id`;
END;

CREATE TRIGGER `insert_snapshot_plugin_trigger` AFTER INSERT ON `snapshot_plugin`
BEGIN
	UPDATE `plugin_preset` SET `ref_count` = `ref_count` + 1 WHERE `id` = new.`preset_id`;
END;

CREATE TRIGGER `updae_snapshot_plugin_trigger` AFTER UPDATE ON `snapshot_plugin`
BEGIN
	UPDATE `plugin_preset` SET `ref_count` = `ref_count` + 1 WHERE `id` = new.`preset_id`;
	UPDATE `plugin_preset` SET `ref_count` = `ref_count` - 1 WHERE `id` = old.`preset_id`;
	DELETE FROM `plugin_preset` WHERE `ref_count` = 0;
END;

CREATE TRIGGER `updae_snapshot_iom_trigger` AFTER UPDATE ON `snapshot_iom`
BEGIN
	UPDATE `iom_chunks` SET `ref_count` = `ref_count` + 1 WHERE `id` = new.`iom_chunk_id`;
	UPDATE `iom_chunks` SET `ref_count` = `ref_count` - 1 WHERE `id` = old.`iom_chunk_id`;
	DELETE FROM `iom_chunks` WHERE `ref_count` = 0;
END;

CREATE TRIGGER `update_snapshot_chainer_trigger` AFTER UPDATE ON `snapshot_chainer`
BEGIN
	UPDATE `internal_routes` SET `ref_count` = `ref_count` + 1 WHERE `id` = new.`internal_routes_id`;
	UPDATE `internal_routes` SET `ref_count` = `ref_count` - 1 WHERE `id` = old.`internal_routes_id`;
	DELETE FROM `internal_routes` WHERE `ref_count` = 0;
END;
)SQL";

}  // namespace mixer_template
}  // namespace TCPRD9i
