#include "rack_session/schema/schema_1_5.h"

namespace tc_session {

// Plain SQL run statement by statement: each statement ends with ";" at a
// line end, trigger bodies end with "END;", comments are whole lines.
const char* const rack_session_schema_1_5 = R"SQL(-- Rack session, format 1.5
PRAGMA foreign_keys = ON;
PRAGMA locking_mode = EXCLUSIVE;

CREATE TABLE connection (
  id integer NOT NULL,
  on_off boolean NOT NULL,
  CONSTRAINT Pk_connection PRIMARY KEY ( id )
);

CREATE TABLE connection_type (
  id integer NOT NULL,
  name text NOT NULL,
  CONSTRAINT Pk_connection_type PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_connection_type ON connection_type ( name );

CREATE TABLE device_gender (
  id integer NOT NULL,
  name text NOT NULL,
  CONSTRAINT Pk_device_gender PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_device_gender_name ON device_gender ( name );

CREATE TABLE quorra (
  id integer NOT NULL,
  name varchar(100) DEFAULT 'quorra',
  enabled boolean NOT NULL DEFAULT 'false',
  top integer NOT NULL DEFAULT 0,
  left integer NOT NULL DEFAULT 0,
  width integer NOT NULL DEFAULT 200,
  height integer NOT NULL DEFAULT 200,
  preset text,
  number integer NOT NULL DEFAULT -1,
  active boolean,
  recall_safe boolean NOT NULL DEFAULT 'false',
  meter_value integer,
  CONSTRAINT Pk_quorra PRIMARY KEY ( id )
);

CREATE TABLE quorra_plugin_preset (
  id integer NOT NULL,
  hash varchar(32) NOT NULL,
  ref_count integer NOT NULL DEFAULT 0,
  preset text,
  CONSTRAINT pk_quorra_plugin_preset PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_quorra_plugin_preset_hash ON quorra_plugin_preset ( hash );
CREATE INDEX Idx_quorra_plugin_preset_ref_count ON quorra_plugin_preset ( ref_count );

CREATE TABLE group_latency_type (
  id integer NOT NULL,
  name text NOT NULL,
  CONSTRAINT Pk_group_latency_type PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_group_latency_type_name ON group_latency_type ( name );

CREATE TABLE group_latency_unit (
  id integer NOT NULL,
  name text NOT NULL,
  CONSTRAINT Pk_group_latency_unit PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_group_latency_unit_name ON group_latency_unit ( name );

CREATE TABLE hot_plugin_panel_info (
  panel_status integer NOT NULL DEFAULT 0,
  panel_orientation integer NOT NULL DEFAULT 0,
  panel_x_position integer NOT NULL DEFAULT 0,
  panel_y_position integer NOT NULL DEFAULT 0
);

CREATE TABLE info (
  id integer NOT NULL DEFAULT 0,
  format_version_major integer NOT NULL DEFAULT 1,
  format_version_minor integer NOT NULL DEFAULT 0,
  application text NOT NULL,
  speed_of_sound double(16,8) NOT NULL,
  monitor_level double(16,8) NOT NULL,
  sampling_rate integer NOT NULL DEFAULT 44,
  buffer_size integer NOT NULL DEFAULT 512,
  network_buffer_size integer NOT NULL DEFAULT 40,
  driver_buffer_size integer NOT NULL DEFAULT 256,
  soe_master_mac bigint NOT NULL,
  plugin_preset_format integer NOT NULL DEFAULT 0,
  CONSTRAINT Pk_info PRIMARY KEY ( id )
);

CREATE TABLE iobox_channel_count_type (
  id integer NOT NULL,
  name text NOT NULL,
  CONSTRAINT Pk_iobox_channel_count_type PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_iobox_channel_count_type_name ON iobox_channel_count_type ( name );

CREATE TABLE iobox_sample_rates (
  id integer NOT NULL,
  name text NOT NULL,
  CONSTRAINT Pk_iobox_sample_rates PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_iobox_sample_rates ON iobox_sample_rates ( name );

CREATE TABLE last_assigned_iom_chunks (
  assign integer NOT NULL,
  vendor_id integer NOT NULL,
  device_id integer NOT NULL,
  iom_chunk text DEFAULT '',
  CONSTRAINT Pk_last_assigned_iom_chunks PRIMARY KEY ( assign )
);

CREATE TABLE plugin_preset (
  id integer NOT NULL,
  hash varchar(32) NOT NULL,
  ref_count integer NOT NULL DEFAULT 0,
  preset text,
  CONSTRAINT Pk_plugin_preset PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_plugin_preset_hash ON plugin_preset ( hash );
CREATE INDEX Idx_plugin_preset_ref_count ON plugin_preset ( ref_count );

CREATE TABLE rack_mode (
  id integer NOT NULL,
  name text NOT NULL,
  CONSTRAINT Pk_rack_mode PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_rack_mode_name ON rack_mode ( name );

CREATE TABLE setup_type (
  id integer NOT NULL,
  name text NOT NULL,
  CONSTRAINT Pk_setup_type PRIMARY KEY ( id )
);

CREATE TABLE snapshot (
  id integer NOT NULL,
  number integer NOT NULL,
  name text,
  note text,
  tempo integer NOT NULL DEFAULT -1,
  CONSTRAINT Pk_snapshot PRIMARY KEY ( id )
);
CREATE UNIQUE INDEX Idx_snapshot_number ON snapshot ( number );

CREATE TABLE snapshot_quorra_plugin (
  id integer NOT NULL,
  snapshot_id integer NOT NULL,
  bypass boolean NOT NULL,
  mute boolean NOT NULL,
  preset_id integer NOT NULL,
  setup_type_id integer NOT NULL,
  CONSTRAINT pk_snapshot_quorra_plugin PRIMARY KEY ( id ),
  FOREIGN KEY ( setup_type_id ) REFERENCES setup_type( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( preset_id ) REFERENCES quorra_plugin_preset( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE TABLE vantor (
  id integer NOT NULL,
  description text NOT NULL,
  version text NOT NULL,
  path text NOT NULL,
  plugins_folder_path text NOT NULL,
  selected boolean NOT NULL,
  vendor_name text DEFAULT '',
  CONSTRAINT Pk_vantor PRIMARY KEY ( id )
);

CREATE TABLE connection_channel (
  connection_id integer NOT NULL,
  conection_type integer NOT NULL,
  device_gender integer NOT NULL,
  assign integer NOT NULL,
  from_channel integer NOT NULL,
  to_channel integer NOT NULL,
  CONSTRAINT Idx_connection_device PRIMARY KEY ( connection_id, conection_type ),
  FOREIGN KEY ( connection_id ) REFERENCES connection( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( conection_type ) REFERENCES connection_type( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( device_gender ) REFERENCES device_gender( id ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX idx_connection_device_0 ON connection_channel ( connection_id );
CREATE INDEX idx_connection_channel_0 ON connection_channel ( conection_type );
CREATE INDEX idx_connection_channel ON connection_channel ( device_gender );

CREATE TABLE device (
  id integer NOT NULL,
  device_gender integer NOT NULL,
  assign integer NOT NULL,
  mac bigint NOT NULL,
  version text,
  description text NOT NULL,
  name text,
  in_channel_count integer NOT NULL,
  out_channel_count integer NOT NULL,
  CONSTRAINT Pk_device PRIMARY KEY ( id ),
  FOREIGN KEY ( device_gender ) REFERENCES device_gender( id ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE UNIQUE INDEX Idx_mac ON device ( mac );
CREATE UNIQUE INDEX Idx_assign ON device ( device_gender, assign );
CREATE INDEX idx_device ON device ( device_gender );

CREATE TABLE device_daw (
  id integer NOT NULL,
  hostname text NOT NULL,
  CONSTRAINT Pk_device_daw PRIMARY KEY ( id ),
  FOREIGN KEY ( id ) REFERENCES device( id ) ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE TABLE device_iobox (
  id integer NOT NULL,
  boot_version text NOT NULL,
  vendor_id integer NOT NULL,
  device_id integer NOT NULL,
  CONSTRAINT Pk_device_iobox PRIMARY KEY ( id ),
  FOREIGN KEY ( id ) REFERENCES device( id ) ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE TABLE device_iobox_channel_count (
  id integer NOT NULL,
  channel_type integer NOT NULL,
  sample_rate integer NOT NULL,
  channel_count integer NOT NULL,
  CONSTRAINT pk_device_iobox_channel_count PRIMARY KEY ( id, channel_type, sample_rate ),
  FOREIGN KEY ( sample_rate ) REFERENCES iobox_sample_rates( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( channel_type ) REFERENCES iobox_channel_count_type( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( id ) REFERENCES device_iobox( id ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX Idx_device_iobox_channel_count_id ON device_iobox_channel_count ( id );

CREATE TABLE "group" (
  number integer NOT NULL,
  name text NOT NULL,
  latency_type integer NOT NULL,
  latency_value_unit integer NOT NULL,
  latency_value_x10 integer NOT NULL,
  CONSTRAINT Pk_group PRIMARY KEY ( number ),
  FOREIGN KEY ( latency_type ) REFERENCES group_latency_type( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( latency_value_unit ) REFERENCES group_latency_unit( id ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX idx_group_latency_type ON "group" ( latency_type );
CREATE INDEX idx_group_latency_value_unit ON "group" ( latency_value_unit );

CREATE TABLE hot_snapshots (
  number integer NOT NULL,
  snapshot_id integer,
  CONSTRAINT Pk_hot_snapshots PRIMARY KEY ( number ),
  FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE SET NULL ON UPDATE SET NULL
);
CREATE INDEX idx_hot_snapshot ON hot_snapshots ( snapshot_id );

CREATE TABLE rack (
  id integer NOT NULL,
  number integer NOT NULL,
  rack_access_id integer NOT NULL,
  name text NOT NULL,
  group_number integer,
  mode integer NOT NULL,
  in_channel integer NOT NULL DEFAULT -1,
  out_channel integer NOT NULL DEFAULT -1,
  side_chain_channel integer NOT NULL DEFAULT -1,
  active boolean,
  recall_safe boolean NOT NULL,
  monitor_channel integer NOT NULL DEFAULT -1,
  side_chain_type integer NOT NULL DEFAULT -1,
  num_inputs integer NOT NULL DEFAULT 0,
  num_outputs integer NOT NULL DEFAULT 0,
  input_stem_format integer NOT NULL DEFAULT 0,
  output_stem_format integer NOT NULL DEFAULT 0,
  CONSTRAINT Idx_rack_access_id UNIQUE ( rack_access_id ),
  CONSTRAINT pk_rack PRIMARY KEY ( id ),
  FOREIGN KEY ( group_number ) REFERENCES "group"( number ) ON DELETE SET NULL ON UPDATE SET NULL,
  FOREIGN KEY ( mode ) REFERENCES rack_mode( id ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX Idx_rack_group ON rack ( group_number );
CREATE INDEX Idx_rack_mode ON rack ( mode );

CREATE TABLE plug (
  id integer NOT NULL,
  chainer_id integer NOT NULL,
  slot integer NOT NULL,
  plugin_name text NOT NULL,
  plugin_id varchar(4) NOT NULL,
  disabled boolean NOT NULL,
  side_chain boolean NOT NULL,
  recall_safe boolean NOT NULL,
  hot_plugin integer NOT NULL DEFAULT -1,
  vendor_name text DEFAULT '',
  docked boolean NOT NULL DEFAULT 1,
  left integer,
  top integer,
  width integer,
  height integer,
  CONSTRAINT Pk_plug PRIMARY KEY ( id ),
  FOREIGN KEY ( chainer_id ) REFERENCES rack( id ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE UNIQUE INDEX Idx_plug_rack_slot ON plug ( chainer_id, slot );
CREATE INDEX Idx_plug_chainer_id ON plug ( chainer_id );

CREATE TABLE snapshot_plugin (
  id integer NOT NULL,
  plug_id integer NOT NULL,
  snapshot_id integer NOT NULL,
  bypass boolean NOT NULL,
  mute boolean NOT NULL,
  preset_id integer NOT NULL,
  setup_type_id integer NOT NULL,
  hot_plugin integer NOT NULL DEFAULT -1,
  CONSTRAINT Pk_snapshot_plugin PRIMARY KEY ( id ),
  FOREIGN KEY ( plug_id ) REFERENCES plug( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( preset_id ) REFERENCES plugin_preset( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( setup_type_id ) REFERENCES setup_type( id ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX idx_snapshot_plugin ON snapshot_plugin ( plug_id );
CREATE INDEX idx_snapshot_plugin_0 ON snapshot_plugin ( snapshot_id );
CREATE INDEX idx_snapshot_plugin_1 ON snapshot_plugin ( preset_id );
CREATE INDEX idx_snapshot_plugin_2 ON snapshot_plugin ( setup_type_id );

-- Views
CREATE VIEW view_connection AS
SELECT
  c.id AS id,
  c.on_off AS on_off,
  s.device_gender AS src_device_gender,
  s.assign AS src_assign_index,
  s.from_channel AS src_from_channel,
  s.to_channel AS src_to_channel,
  d.device_gender AS dst_device_gender,
  d.assign AS dst_assign_index,
  d.from_channel AS dst_from_channel,
  d.to_channel AS dst_to_channel
FROM connection AS c
  JOIN connection_channel AS s ON s.connection_id = c.id AND s.conection_type = 0
  JOIN connection_channel AS d ON d.connection_id = c.id AND d.conection_type = 1;

CREATE VIEW view_daw AS
SELECT
  device.id AS id,
  max(-1, device.assign) AS assign,
  device.mac AS mac,
  device.version AS version,
  device.description AS description,
  device.name AS name,
  device.in_channel_count AS in_channel_count,
  device.out_channel_count AS out_channel_count,
  device_daw.hostname AS hostname
FROM device
  JOIN device_daw ON device_daw.id = device.id
WHERE device.device_gender = 1;

CREATE VIEW view_iobox AS
SELECT
  device.id AS id,
  max(-1, device.assign) AS assign,
  device.mac AS mac,
  device.version AS version,
  device.description AS description,
  device.name AS name,
  device.in_channel_count AS in_channel_count,
  device.out_channel_count AS out_channel_count,
  device_iobox.boot_version AS boot_version,
  device_iobox.vendor_id AS vendor_id,
  device_iobox.device_id AS device_id,
  i44.channel_count AS icc44,
  i48.channel_count AS icc48,
  i88.channel_count AS icc88,
  i96.channel_count AS icc96,
  o44.channel_count AS occ44,
  o48.channel_count AS occ48,
  o88.channel_count AS occ88,
  o96.channel_count AS occ96
FROM device
  JOIN device_iobox ON device_iobox.id = device.id
  JOIN device_iobox_channel_count AS i44 ON i44.id = device.id AND i44.channel_type = 0 AND i44.sample_rate = 44100
  JOIN device_iobox_channel_count AS i48 ON i48.id = device.id AND i48.channel_type = 0 AND i48.sample_rate = 48000
  JOIN device_iobox_channel_count AS i88 ON i88.id = device.id AND i88.channel_type = 0 AND i88.sample_rate = 88200
  JOIN device_iobox_channel_count AS i96 ON i96.id = device.id AND i96.channel_type = 0 AND i96.sample_rate = 96000
  JOIN device_iobox_channel_count AS o44 ON o44.id = device.id AND o44.channel_type = 1 AND o44.sample_rate = 44100
  JOIN device_iobox_channel_count AS o48 ON o48.id = device.id AND o48.channel_type = 1 AND o48.sample_rate = 48000
  JOIN device_iobox_channel_count AS o88 ON o88.id = device.id AND o88.channel_type = 1 AND o88.sample_rate = 88200
  JOIN device_iobox_channel_count AS o96 ON o96.id = device.id AND o96.channel_type = 1 AND o96.sample_rate = 96000
WHERE device.device_gender = 0;

CREATE VIEW view_tss AS
SELECT
  device.id AS id,
  max(-1, device.assign) AS assign,
  device.mac AS mac,
  device.version AS version,
  device.description AS description,
  device.name AS name,
  device.in_channel_count AS in_channel_count,
  device.out_channel_count AS out_channel_count
FROM device
WHERE device.device_gender = 2;

-- Reference counts of the shared preset rows
CREATE TRIGGER insert_snapshot_plugin_trigger AFTER INSERT ON snapshot_plugin FOR EACH ROW
BEGIN
  UPDATE plugin_preset SET ref_count =  ref_count + 1 WHERE id = new.preset_id;
END;

CREATE TRIGGER update_snapshot_plugin_trigger AFTER UPDATE ON snapshot_plugin FOR EACH ROW
BEGIN
  UPDATE plugin_preset SET ref_count = ref_count + 1 WHERE id = new.preset_id;
  UPDATE plugin_preset SET ref_count = ref_count - 1 WHERE id = old.preset_id;
  DELETE FROM plugin_preset WHERE ref_count = 0;
END;

CREATE TRIGGER delete_snapshot_plugin_trigger AFTER DELETE ON snapshot_plugin FOR EACH ROW
BEGIN
  UPDATE plugin_preset SET ref_count = ref_count - 1 WHERE id = old.preset_id;
  DELETE FROM plugin_preset WHERE ref_count = 0;
END;

CREATE TRIGGER insert_snapshot_quorra_plugin_trigger AFTER INSERT ON snapshot_quorra_plugin FOR EACH ROW
BEGIN
  UPDATE quorra_plugin_preset SET ref_count =  ref_count + 1 WHERE id = new.preset_id;
END;

CREATE TRIGGER update_snapshot_quorra_plugin_trigger AFTER UPDATE ON snapshot_quorra_plugin FOR EACH ROW
BEGIN
  UPDATE quorra_plugin_preset SET ref_count = ref_count + 1 WHERE id = new.preset_id;
  UPDATE quorra_plugin_preset SET ref_count = ref_count - 1 WHERE id = old.preset_id;
  DELETE FROM quorra_plugin_preset WHERE ref_count = 0;
END;

CREATE TRIGGER delete_snapshot_quorra_plugin_trigger AFTER DELETE ON snapshot_quorra_plugin FOR EACH ROW
BEGIN
  UPDATE quorra_plugin_preset SET ref_count = ref_count - 1 WHERE id = old.preset_id;
  DELETE FROM quorra_plugin_preset WHERE ref_count = 0;
END;

-- The live snapshot follows the plug's hot plug-in number
CREATE TRIGGER update_snapshot_hot_plugin_trigger AFTER UPDATE ON plug FOR EACH ROW
BEGIN
  UPDATE snapshot_plugin SET hot_plugin = new.hot_plugin WHERE snapshot_id = -1 AND plug_id = new.id AND old.hot_plugin <> new.hot_plugin;
END;

-- Seed rows
INSERT INTO device_gender ( id, name ) VALUES ( 0, 'IOBox' );
INSERT INTO device_gender ( id, name ) VALUES ( 1, 'DAW' );
INSERT INTO device_gender ( id, name ) VALUES ( 2, 'TSS' );
INSERT INTO connection_type ( id, name ) VALUES ( 0, 'SOURCE' );
INSERT INTO connection_type ( id, name ) VALUES ( 1, 'DESTINATION' );
INSERT INTO iobox_channel_count_type ( id, name ) VALUES ( 0, 'INPUT' );
INSERT INTO iobox_channel_count_type ( id, name ) VALUES ( 1, 'OUTPUT' );
INSERT INTO iobox_sample_rates ( id, name ) VALUES ( 44100, '44100' );
INSERT INTO iobox_sample_rates ( id, name ) VALUES ( 48000, '48000' );
INSERT INTO iobox_sample_rates ( id, name ) VALUES ( 88200, '88200' );
INSERT INTO iobox_sample_rates ( id, name ) VALUES ( 96000, '96000' );
INSERT INTO rack_mode ( id, name ) VALUES ( 1, 'MONO' );
INSERT INTO rack_mode ( id, name ) VALUES ( 2, 'STEREO' );
INSERT INTO rack_mode ( id, name ) VALUES ( 3, 'MONO2STEREO' );
INSERT INTO group_latency_type ( id, name ) VALUES ( 0, 'None' );
INSERT INTO group_latency_type ( id, name ) VALUES ( 1, 'Auto' );
INSERT INTO group_latency_type ( id, name ) VALUES ( 2, 'Manual' );
INSERT INTO group_latency_unit ( id, name ) VALUES ( 0, 'Samples' );
INSERT INTO group_latency_unit ( id, name ) VALUES ( 1, 'Milliseconds' );
INSERT INTO group_latency_unit ( id, name ) VALUES ( 2, 'Meters' );
INSERT INTO group_latency_unit ( id, name ) VALUES ( 3, 'Feet' );
INSERT INTO "group" ( number, name, latency_type, latency_value_unit, latency_value_x10 ) VALUES ( -1, 'None', 0, 0, 0 );
INSERT INTO setup_type ( id, name ) VALUES ( -1, 'BOTH' );
INSERT INTO setup_type ( id, name ) VALUES ( 0, 'SETUP_A' );
INSERT INTO setup_type ( id, name ) VALUES ( 1, 'SETUP_B' );
INSERT INTO snapshot ( id, number, name, note, tempo ) VALUES ( -1, -1, 'Active', '', -1 );
INSERT INTO hot_snapshots ( number, snapshot_id ) VALUES ( -1, NULL );
INSERT INTO hot_snapshots ( number, snapshot_id ) VALUES ( 0, NULL );
INSERT INTO hot_snapshots ( number, snapshot_id ) VALUES ( 1, NULL );
INSERT INTO hot_snapshots ( number, snapshot_id ) VALUES ( 2, NULL );
INSERT INTO hot_snapshots ( number, snapshot_id ) VALUES ( 3, NULL );
INSERT INTO hot_snapshots ( number, snapshot_id ) VALUES ( 4, NULL );
INSERT INTO hot_snapshots ( number, snapshot_id ) VALUES ( 5, NULL );
INSERT INTO hot_snapshots ( number, snapshot_id ) VALUES ( 6, NULL );
INSERT INTO hot_snapshots ( number, snapshot_id ) VALUES ( 7, NULL );
INSERT INTO info ( id, format_version_major, format_version_minor, application, speed_of_sound, monitor_level, sampling_rate, buffer_size, network_buffer_size, driver_buffer_size, soe_master_mac, plugin_preset_format ) VALUES ( 0, 1, 5, '', 0.0, 0.0, 0, 0, 0, 0, 0, 0 );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 0, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 1, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 2, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 3, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 4, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 5, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 6, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 7, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 8, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 9, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 10, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 11, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 12, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 13, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 14, -1, -1, '' );
INSERT INTO last_assigned_iom_chunks ( assign, vendor_id, device_id, iom_chunk ) VALUES ( 15, -1, -1, '' );
INSERT INTO quorra ( id, name, enabled, top, left, width, height, preset ) VALUES ( 0, 'quorra', 0, 0, 0, 200, 200, '' );
INSERT INTO hot_plugin_panel_info ( panel_status, panel_orientation, panel_x_position, panel_y_position ) VALUES ( 0, 0, 0, 0 );
)SQL";

}  // namespace tc_session
