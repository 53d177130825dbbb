-- Example mixer session at schema 3.16.0.2, the one ./scripts/run-example.sh
-- converts to 3.20.0.6. Build it with: python3 examples/make_session.py
-- examples/session_3_16.sql OUT.session
--
-- A small mixer session at schema 3.16.0.2 holding what steps 3.17 to 3.20
-- read and rebuild (chainer, mixer_settings, device, snapshot_plugin,
-- snapshot_assignment), the tables those refer to, the three device views
-- that every framed step drops and re-creates, and the shared-content tables
-- the finishing sequence recounts. Every row is consistent: the file passes
-- "PRAGMA quick_check" and "PRAGMA foreign_key_check" as it stands.
-- The tests of those steps load this file too (by the name session_3_16.sql),
-- so a changed row may change what they expect.
--
-- Rows chosen for the steps:
--   server devices (gender 2) with assign 0, 1, NULL stay when step 3.19 goes
--   down; those with assign 2 and 3 go, and their device_tss rows with them;
--   the I/O box with assign 5 stays (not a server device).
--   snapshot_plugin rows 2 and 3 share plug, snapshot and setup: step 3.20
--   keeps one of them; row 5 differs from row 4 only in its setup and stays.
--   snapshot_assignment rows 1 and 2 go from a cue (type 7) to a matrix
--   (type 6) and are deleted when step 3.20 goes down; rows 3 to 5 stay.
BEGIN TRANSACTION;

CREATE TABLE info ( id integer NOT NULL PRIMARY KEY, application_type text NOT NULL, schema_version_major integer NOT NULL, schema_version_minor integer NOT NULL, schema_version_revision integer NOT NULL, schema_version_patch integer NOT NULL, session_notes text );
INSERT INTO info VALUES (0, 'com.korvo.mixer.pavane', 3, 16, 0, 2, 'example session');

-- Devices and the views over them.
CREATE TABLE device_gender ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO device_gender VALUES (0, 'IOBox'), (1, 'DAW'), (2, 'TSS');
CREATE TABLE io_banks ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO io_banks VALUES (0, 'Bank A'), (1, 'Bank B');
CREATE TABLE device_ownership_level_type ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO device_ownership_level_type VALUES (0, 'Invalid'), (1, 'None'), (2, 'Permanent'), (3, 'Permanent Exclusive'), (4, 'Temporary'), (5, 'Orphan'), (6, 'Orphan Exclusive'), (7, 'About To Be None'), (8, 'By Reflasher'), (9, 'By Other Network');
CREATE TABLE device ( id integer NOT NULL PRIMARY KEY, device_gender integer NOT NULL, mac bigint NOT NULL, io_bank integer NOT NULL, assign integer, version text, description text NOT NULL, in_channel_count integer NOT NULL, out_channel_count integer NOT NULL, max_in_channel_count integer NOT NULL, max_out_channel_count integer NOT NULL, owner_uuid text NOT NULL, ownership_level integer NOT NULL, is_share_preamp boolean NOT NULL, CONSTRAINT Idx_device_gender_assign UNIQUE ( device_gender, assign, mac ), CONSTRAINT Idx_device_mac UNIQUE ( device_gender, mac ), FOREIGN KEY ( device_gender ) REFERENCES device_gender( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( io_bank ) REFERENCES io_banks( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( ownership_level ) REFERENCES device_ownership_level_type( id ) ON DELETE CASCADE ON UPDATE CASCADE );
CREATE INDEX IF NOT EXISTS idx_device ON device ( device_gender );
CREATE INDEX IF NOT EXISTS idx_device_0 ON device ( io_bank );
INSERT INTO device VALUES (1, 0, 17, 0, 5, '1.0', 'Stage box', 32, 32, 64, 64, '', 2, 0);
INSERT INTO device VALUES (2, 1, 34, 0, 0, '2.0', 'Recorder', 64, 64, 128, 128, '', 1, 0);
INSERT INTO device VALUES (3, 2, 51, 1, 0, '3.0', 'Server 0', 64, 64, 64, 64, '', 3, 0);
INSERT INTO device VALUES (4, 2, 52, 1, 1, '3.0', 'Server 1', 64, 64, 64, 64, '', 3, 0);
INSERT INTO device VALUES (5, 2, 53, 1, 2, '3.0', 'Server 2', 64, 64, 64, 64, '', 2, 0);
INSERT INTO device VALUES (6, 2, 54, 1, 3, '3.0', 'Server 3', 64, 64, 64, 64, '', 2, 1);
INSERT INTO device VALUES (7, 2, 55, 1, NULL, '3.0', 'Server spare', 64, 64, 64, 64, '', 1, 0);
CREATE TABLE device_tss ( id integer NOT NULL PRIMARY KEY, hostname text NOT NULL, FOREIGN KEY ( id ) REFERENCES device( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO device_tss VALUES (3, 'tss-0'), (4, 'tss-1'), (5, 'tss-2'), (6, 'tss-3'), (7, 'tss-spare');
CREATE TABLE device_daw ( id integer NOT NULL PRIMARY KEY, hostname text NOT NULL, FOREIGN KEY ( id ) REFERENCES device( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO device_daw VALUES (2, 'recorder.local');
CREATE TABLE device_iobox ( id integer NOT NULL PRIMARY KEY, boot_version text, device_id integer, vendor_id integer, emulation_mode integer, midi_capable boolean, assigned_to_midi boolean, FOREIGN KEY ( id ) REFERENCES device( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO device_iobox VALUES (1, '1.2', 7, 1, 0, 1, 0);
CREATE VIEW view_daw AS SELECT device.id AS id, device.assign AS assign, device.mac AS mac, device.io_bank AS io_bank, device.version AS version, device.description AS description, device.in_channel_count AS in_channel_count, device.out_channel_count AS out_channel_count, device.max_in_channel_count AS max_in_channel_count, device.max_out_channel_count AS max_out_channel_count, device_daw.hostname AS hostname FROM device, device_daw WHERE device.device_gender == 1 AND device.id == device_daw.id;
CREATE VIEW view_iobox AS SELECT device.id AS id, device.assign AS assign, device.mac AS mac, device.io_bank AS io_bank, device.version AS version, device.description AS description, device.in_channel_count AS in_channel_count, device.out_channel_count AS out_channel_count, device.max_in_channel_count AS max_in_channel_count, device.max_out_channel_count AS max_out_channel_count, device_iobox.boot_version AS boot_version, device_iobox.device_id AS device_id, device_iobox.vendor_id AS vendor_id, device_iobox.emulation_mode AS emulation_mode, device_iobox.midi_capable AS midi_capable, device_iobox.assigned_to_midi AS assigned_to_midi FROM device, device_iobox WHERE device.device_gender == 0 AND device.id == device_iobox.id;
CREATE VIEW view_tss AS SELECT device.id AS id, device.assign AS assign, device.mac AS mac, device.version AS version, device.description AS description, device.in_channel_count AS in_channel_count, device.out_channel_count AS out_channel_count, device.max_in_channel_count AS max_in_channel_count, device.max_out_channel_count AS max_out_channel_count FROM device WHERE device.device_gender IN (SELECT id FROM device_gender WHERE name='TSS');

-- Objects and chainers.
CREATE TABLE cluster_type ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO cluster_type VALUES (0, 'Input'), (1, 'Aux'), (2, 'Group'), (6, 'Matrix'), (7, 'Cue'), (8, 'Output'), (21, 'LatencyGroups');
CREATE TABLE object ( id integer NOT NULL PRIMARY KEY, obj_type integer NOT NULL, obj_index integer NOT NULL, name varchar(100), CONSTRAINT Idx_object_type_and_index UNIQUE ( obj_type, obj_index ), FOREIGN KEY ( obj_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE );
CREATE INDEX IF NOT EXISTS Idx_object_type ON object ( obj_type );
INSERT INTO object VALUES (10, 0, 0, 'Ch 1'), (11, 0, 1, 'Ch 2'), (12, 8, 0, 'Out 1'), (13, 2, 0, 'Grp 1'), (14, 6, 0, 'Mtx 1'), (15, 7, 0, 'Cue 1'), (16, 7, 1, 'Cue 2'), (17, 6, 1, 'Mtx 2');
CREATE TABLE chainer ( obj_id integer NOT NULL, num_inputs integer NOT NULL DEFAULT -1, num_outputs integer NOT NULL DEFAULT -1, input_stem_format integer NOT NULL DEFAULT 0, output_stem_format integer NOT NULL DEFAULT 0, CONSTRAINT Idx_chainer_object UNIQUE ( obj_id ), FOREIGN KEY ( obj_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO chainer VALUES (10, 2, 2, 1, 1), (11, 1, 2, 0, 1), (12, 8, 8, 2, 2), (13, 4, 4, 1, 1), (14, 2, 2, 1, 1), (15, 2, 2, 1, 1), (16, 2, 2, 1, 1), (17, 2, 2, 2, 2);

-- Snapshots (id -1 is the current state).
CREATE TABLE snapshot ( id integer NOT NULL PRIMARY KEY, ext_id integer DEFAULT null, number integer NOT NULL, name text, note text, info text, tempo double NOT NULL DEFAULT 120, sync_tempo boolean DEFAULT 0, CONSTRAINT Idx_snapshot_number UNIQUE ( number ), CONSTRAINT Idx_snapshot_ext_id UNIQUE ( ext_id ), CHECK ( ext_id is null or (ext_id >= 0 and ext_id <= 2047) ) );
INSERT INTO snapshot VALUES (-1, NULL, -1, 'Current', '', '', 120, 0);
INSERT INTO snapshot VALUES (1, 5, 1, 'Verse', 'quiet', 'i1', 96.5, 1);
INSERT INTO snapshot VALUES (2, 2047, 2, 'Chorus', NULL, NULL, 128, 0);
INSERT INTO snapshot VALUES (7, NULL, 3, 'Outro', 'fade', 'i3', 120, 1);

-- Mixer settings (3.14 layout) and the tables its columns refer to.
CREATE TABLE mixer_settings_delay_group_scheme ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO mixer_settings_delay_group_scheme VALUES (0, 'None'), (1, 'Groups');
CREATE TABLE sample_rates ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO sample_rates VALUES (44100, '44.1 kHz'), (48000, '48 kHz'), (88200, '88.2 kHz'), (96000, '96 kHz');
CREATE TABLE mixer_settings_bus_modes ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO mixer_settings_bus_modes VALUES (0, 'Mono'), (1, 'Stereo');
CREATE TABLE mixer_settings_aux_busses ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO mixer_settings_aux_busses VALUES (8, '8'), (16, '16');
CREATE TABLE mixer_settings_mtx_busses ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO mixer_settings_mtx_busses VALUES (4, '4'), (8, '8');
CREATE TABLE mixer_settings_channels ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO mixer_settings_channels VALUES (64, '64'), (128, '128');
CREATE TABLE recovery_type ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO recovery_type VALUES (0, 'None'), (1, 'Full');
CREATE TABLE mixer_settings_load_session_opt ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO mixer_settings_load_session_opt VALUES (0, 'Ask'), (1, 'Last');
CREATE TABLE autosave_types ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO autosave_types VALUES (0, 'Off'), (1, 'Timed');
CREATE TABLE solo_modes ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO solo_modes VALUES (0, 'PFL'), (1, 'AFL'), (2, 'SIP');
CREATE TABLE sr_preference ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO sr_preference VALUES (0, 'Device'), (1, 'User');
CREATE TABLE mute_modes ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO mute_modes VALUES (-1, 'N/A'), (0, 'TrackFader');
CREATE TABLE cue_alternate_modes ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO cue_alternate_modes VALUES (0, 'Input'), (1, 'PreFader');
CREATE TABLE mixer_settings ( bus_mode integer NOT NULL, mixer_channel_count integer NOT NULL, delay_group_scheme integer NOT NULL, use_plgs_delay_comp boolean NOT NULL, lock_plug boolean NOT NULL, lock_route boolean NOT NULL, lock_surface boolean NOT NULL, lock_password boolean NOT NULL, lock_snapshots boolean NOT NULL, lock_remote boolean NOT NULL, lock_inventory boolean NOT NULL, load_session_opt integer NOT NULL, load_fullscreen boolean NOT NULL, load_separate boolean NOT NULL, sample_rate_preference integer NOT NULL, user_sample_rate integer NOT NULL, native_buffer_size integer NOT NULL, tss_buffer_mode integer NOT NULL, driver_buffer_mode integer NOT NULL, recovery_type integer NOT NULL, aux_busses_count integer NOT NULL, autosave_interval integer NOT NULL, mtx_busses_count integer NOT NULL, autosave_type integer NOT NULL, gantry_channels integer NOT NULL, daw_channels integer NOT NULL, solo_mode integer NOT NULL, mute_mode integer NOT NULL, cue_alt_mode integer NOT NULL, cue_alt_track_type integer NOT NULL, cue_alt_track_index integer NOT NULL, save_thread_resolution integer NOT NULL, FOREIGN KEY ( delay_group_scheme ) REFERENCES mixer_settings_delay_group_scheme( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( bus_mode ) REFERENCES mixer_settings_bus_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( aux_busses_count ) REFERENCES mixer_settings_aux_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( mtx_busses_count ) REFERENCES mixer_settings_mtx_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( mixer_channel_count ) REFERENCES mixer_settings_channels( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( recovery_type ) REFERENCES recovery_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( load_session_opt ) REFERENCES mixer_settings_load_session_opt( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( autosave_type ) REFERENCES autosave_types( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( user_sample_rate ) REFERENCES sample_rates( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( solo_mode ) REFERENCES solo_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( sample_rate_preference ) REFERENCES sr_preference( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( mute_mode ) REFERENCES mute_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( cue_alt_mode ) REFERENCES cue_alternate_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( cue_alt_track_type ) REFERENCES cluster_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE );
-- 96 kHz chosen by the user, buffer mode 2, remote lock set.
INSERT INTO mixer_settings VALUES (1, 64, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 96000, 0, 2, -1, 1, 16, 5, 8, 1, 0, 32, 2, 0, 1, 8, 3, 2);

-- Shared content the finishing sequence recounts.
CREATE TABLE plugin_preset ( id integer NOT NULL PRIMARY KEY, hash text NOT NULL, ref_count integer NOT NULL DEFAULT 0, preset text NOT NULL );
INSERT INTO plugin_preset VALUES (1, 'h1', 2, '<PresetChunkXMLTree/>'), (2, 'h2', 3, '<PresetChunkXMLTree version="2"/>');
CREATE TABLE setup_type ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO setup_type VALUES (0, 'Main'), (1, 'Alternate');
CREATE TABLE plug ( id integer NOT NULL PRIMARY KEY, chainer_id integer NOT NULL, slot integer NOT NULL, plugin_name text NOT NULL, plugin_id integer NOT NULL, disabled boolean NOT NULL, recall_safe boolean NOT NULL DEFAULT 0, side_chain boolean NOT NULL, hot_plugin integer NOT NULL DEFAULT -1, vendor_name text DEFAULT '', plug_role integer NOT NULL DEFAULT 0, ignore_latency boolean NOT NULL DEFAULT 'FALSE', CONSTRAINT Idx_plug_slot UNIQUE ( slot, chainer_id ), FOREIGN KEY ( chainer_id ) REFERENCES chainer( obj_id ) ON DELETE CASCADE ON UPDATE CASCADE );
CREATE INDEX IF NOT EXISTS idx_plug ON plug ( chainer_id );
INSERT INTO plug VALUES (1, 10, -1, 'Channel', 100, 0, 0, 0, -1, 'Korvo', 0, 0), (2, 10, 0, 'EQ', 200, 0, 0, 0, -1, 'Korvo', 0, 0);
CREATE TABLE snapshot_plugin ( id integer NOT NULL PRIMARY KEY, plug_id integer NOT NULL, preset_id integer NOT NULL, snapshot_id integer NOT NULL, setup_type_id integer NOT NULL, bypass boolean NOT NULL, mute boolean NOT NULL, docked boolean NOT NULL DEFAULT true, fw_posx integer DEFAULT -9999, fw_posy integer DEFAULT -9999, fw_always_on_top boolean DEFAULT false, FOREIGN KEY ( plug_id ) REFERENCES plug( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( preset_id ) REFERENCES plugin_preset( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( setup_type_id ) REFERENCES setup_type( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO snapshot_plugin VALUES (1, 1, 1, -1, 0, 0, 0, 1, -9999, -9999, 0), (2, 1, 1, 1, 0, 0, 0, 1, -9999, -9999, 0), (3, 1, 2, 1, 0, 1, 1, 0, 5, 6, 1), (4, 2, 2, -1, 0, 1, 0, 0, 10, 20, 1), (5, 2, 2, -1, 1, 0, 0, 1, -9999, -9999, 0);
CREATE INDEX IF NOT EXISTS idx_scene_plugin ON snapshot_plugin ( plug_id );
CREATE INDEX IF NOT EXISTS idx_scene_plugin_2 ON snapshot_plugin ( preset_id );
CREATE INDEX IF NOT EXISTS idx_snapshot_plugin ON snapshot_plugin ( snapshot_id );
CREATE INDEX IF NOT EXISTS idx_snapshot_plugin_0 ON snapshot_plugin ( setup_type_id );
CREATE INDEX IF NOT EXISTS idx_snapshot_plugin__plug_id__setup_type_id__snapshot_id ON snapshot_plugin ( plug_id, setup_type_id, snapshot_id );
CREATE INDEX IF NOT EXISTS Idx_snapshot_plugin_snapshot_and_plug ON snapshot_plugin ( snapshot_id, plug_id );
CREATE TABLE iom_chunks ( id integer NOT NULL PRIMARY KEY, hash text NOT NULL, ref_count integer NOT NULL DEFAULT 0, chunk text NOT NULL );
INSERT INTO iom_chunks VALUES (1, 'c1', 1, 'chunk');
CREATE TABLE snapshot_iom ( id integer NOT NULL PRIMARY KEY, snapshot_id integer NOT NULL, io_bank integer NOT NULL, iom_chunk_id integer NOT NULL, FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( iom_chunk_id ) REFERENCES iom_chunks( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( io_bank ) REFERENCES io_banks( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO snapshot_iom VALUES (1, -1, 0, 1);
CREATE TABLE snapshot_assignment ( id integer NOT NULL PRIMARY KEY, snapshot_id integer NOT NULL, src_id integer NOT NULL, src_section_type integer NOT NULL, src_section_index integer NOT NULL, src_channel_index integer NOT NULL, src_control_id integer NOT NULL, src_asgn_type integer NOT NULL, dst_id integer NOT NULL, dst_section_type integer NOT NULL, dst_section_index integer NOT NULL, dst_channel_index integer NOT NULL, dst_control_id integer NOT NULL, dst_asgn_type integer NOT NULL, status integer NOT NULL, CONSTRAINT Idx_snapshot_assignment_index UNIQUE ( snapshot_id, src_id, src_section_type, src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_id, dst_section_type, dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type ), FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( src_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( dst_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE );
CREATE INDEX IF NOT EXISTS Idx_snapshot_assignment_snapshot ON snapshot_assignment ( snapshot_id );
INSERT INTO snapshot_assignment VALUES (1, -1, 15, 0, 0, 0, 1, 0, 14, 0, 0, 0, 1, 0, 1);
INSERT INTO snapshot_assignment VALUES (2, 1, 16, 0, 0, 0, 1, 0, 17, 0, 0, 0, 1, 0, 1);
INSERT INTO snapshot_assignment VALUES (3, -1, 14, 0, 0, 0, 1, 0, 15, 0, 0, 0, 1, 0, 1);
INSERT INTO snapshot_assignment VALUES (4, -1, 15, 0, 0, 0, 1, 0, 16, 0, 0, 0, 1, 0, 1);
INSERT INTO snapshot_assignment VALUES (5, 2, 10, 0, 0, 0, 1, 0, 14, 0, 0, 0, 1, 0, 0);

COMMIT;
