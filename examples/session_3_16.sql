-- Example mixer session at schema 3.16.0.2, application "com.korvo.mixer.pavane",
-- the one ./scripts/run-example.sh converts to 3.20.0.6. Build it with:
--   python3 examples/make_session.py examples/session_3_16.sql OUT.session
--
-- The first part is a whole 3.16.0.2 session as the converter writes it: the
-- rack import's 3.2 template taken up the chain (to 3.15 as
-- "com.korvo.mixer.orca", the 3.16 step as this application), with every
-- table, index, view and reference-count trigger of that schema and its
-- factory rows: 132 chainers, their channel plugs and states in the live
-- (-1) and backup (-2) snapshots. The second part is a small show on top:
-- devices, named channels, plug-ins with presets per setup, three snapshots
-- holding full states, routes, assignments, recall safe and scope.
-- tests/engine/api/example_session_test.cpp checks the schema against the
-- converter's own output, so the first part cannot drift.
--
-- The tests of steps 3.17 to 3.20, the exports' tests and the benchmark
-- (which grows this session by snapshots) load this file too.
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
-- Mixer session: tables, indexes, factory rows.
CREATE TABLE `autosave_types` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_autosave_types` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_autosave_types` UNIQUE ( `name` )
);
INSERT INTO autosave_types VALUES(-1,'deactive');
INSERT INTO autosave_types VALUES(0,'active');
INSERT INTO autosave_types VALUES(1,'on inteval');
INSERT INTO autosave_types VALUES(2,'on snapshot edit');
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
INSERT INTO clock_type VALUES(-1,'Invalid');
INSERT INTO clock_type VALUES(0,'Stream');
INSERT INTO clock_type VALUES(1,'Word');
INSERT INTO clock_type VALUES(2,'Internal');
INSERT INTO clock_type VALUES(3,'SOE Slave');
CREATE TABLE `cluster_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_cluster_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_cluster_type` UNIQUE ( `name` )
);
INSERT INTO cluster_type VALUES(-1,'Dummy');
INSERT INTO cluster_type VALUES(0,'Input');
INSERT INTO cluster_type VALUES(1,'Group');
INSERT INTO cluster_type VALUES(2,'Aux');
INSERT INTO cluster_type VALUES(3,'Main');
INSERT INTO cluster_type VALUES(4,'Center');
INSERT INTO cluster_type VALUES(5,'Mono');
INSERT INTO cluster_type VALUES(6,'Matrix');
INSERT INTO cluster_type VALUES(7,'Cue');
INSERT INTO cluster_type VALUES(8,'TalkBack');
INSERT INTO cluster_type VALUES(9,'Global');
INSERT INTO cluster_type VALUES(10,'Inputs');
INSERT INTO cluster_type VALUES(11,'Outputs');
INSERT INTO cluster_type VALUES(12,'DCA');
INSERT INTO cluster_type VALUES(13,'MuteGroups');
INSERT INTO cluster_type VALUES(14,'Offload');
INSERT INTO cluster_type VALUES(15,'IOProxy');
INSERT INTO cluster_type VALUES(16,'SoloMuteGroup');
INSERT INTO cluster_type VALUES(17,'DelayGroups');
INSERT INTO cluster_type VALUES(18,'ExtInsert');
INSERT INTO cluster_type VALUES(19,'AutoMix');
INSERT INTO cluster_type VALUES(20,'AutoMixAll');
INSERT INTO cluster_type VALUES(21,'LatencyGroups');
INSERT INTO cluster_type VALUES(22,'ControlRoom');
INSERT INTO cluster_type VALUES(23,'CtrlRoomGrp');
CREATE TABLE `config_info` (
	`track_type` integer NOT NULL,
	`num_tracks` integer NOT NULL DEFAULT 0,
	CONSTRAINT `Pk_config_info` PRIMARY KEY ( `track_type` )
);
INSERT INTO config_info VALUES(0,4);
INSERT INTO config_info VALUES(1,0);
INSERT INTO config_info VALUES(2,0);
INSERT INTO config_info VALUES(3,0);
INSERT INTO config_info VALUES(4,0);
INSERT INTO config_info VALUES(5,0);
INSERT INTO config_info VALUES(6,0);
INSERT INTO config_info VALUES(7,0);
INSERT INTO config_info VALUES(8,0);
INSERT INTO config_info VALUES(9,0);
INSERT INTO config_info VALUES(10,0);
INSERT INTO config_info VALUES(11,1);
INSERT INTO config_info VALUES(12,4);
INSERT INTO config_info VALUES(13,8);
INSERT INTO config_info VALUES(14,0);
INSERT INTO config_info VALUES(15,0);
INSERT INTO config_info VALUES(16,0);
INSERT INTO config_info VALUES(17,0);
INSERT INTO config_info VALUES(18,0);
INSERT INTO config_info VALUES(19,3);
INSERT INTO config_info VALUES(20,1);
INSERT INTO config_info VALUES(21,16);
INSERT INTO config_info VALUES(22,0);
INSERT INTO config_info VALUES(23,0);
CREATE TABLE `cue_alternate_modes` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_cue_alternate_modes` PRIMARY KEY ( `id` )
);
INSERT INTO cue_alternate_modes VALUES(0,'Input');
INSERT INTO cue_alternate_modes VALUES(1,'PreFader');
INSERT INTO cue_alternate_modes VALUES(2,'PostFader');
INSERT INTO cue_alternate_modes VALUES(3,'PostPan');
CREATE TABLE `delay_units` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_delay_units` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_delay_units` UNIQUE ( `name` )
);
INSERT INTO delay_units VALUES(0,'samples');
INSERT INTO delay_units VALUES(1,'milliseconds');
INSERT INTO delay_units VALUES(2,'feet');
INSERT INTO delay_units VALUES(3,'meters');
CREATE TABLE `device_channel_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_device_channel_type` PRIMARY KEY ( `id` )
);
INSERT INTO device_channel_type VALUES(0,'Input');
INSERT INTO device_channel_type VALUES(1,'Output');
CREATE TABLE `device_gender` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_device_gender` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_device_gender` UNIQUE ( `name` )
);
INSERT INTO device_gender VALUES(-1,'Undefined');
INSERT INTO device_gender VALUES(0,'IOBox');
INSERT INTO device_gender VALUES(1,'DAW');
INSERT INTO device_gender VALUES(2,'Host');
INSERT INTO device_gender VALUES(3,'TSS');
CREATE TABLE `dst_routing_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_dst_routing_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_dst_routing_type` UNIQUE ( `name` )
);
INSERT INTO dst_routing_type VALUES(-1,'not specified');
INSERT INTO dst_routing_type VALUES(0,'Audio');
INSERT INTO dst_routing_type VALUES(1,'Side chain');
INSERT INTO dst_routing_type VALUES(2,'Control');
INSERT INTO dst_routing_type VALUES(3,'MirroringDestination');
INSERT INTO dst_routing_type VALUES(4,'ProxyToIO');
INSERT INTO dst_routing_type VALUES(5,'TrackToProxy');
INSERT INTO dst_routing_type VALUES(6,'IOToExtInsert');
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
CREATE TABLE `input_meter` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_input_meter` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_input_meter` UNIQUE ( `name` )
);
INSERT INTO input_meter VALUES(0,'Pre digital trim');
INSERT INTO input_meter VALUES(1,'Post digital trim');
CREATE TABLE `io_banks` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_io_banks` PRIMARY KEY ( `id` )
);
INSERT INTO io_banks VALUES(-1,'None');
INSERT INTO io_banks VALUES(0,'Bank# 0');
INSERT INTO io_banks VALUES(1,'Bank# 1');
CREATE TABLE `iobox_emulation_mode` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_iobox_emulation_mode` PRIMARY KEY ( `id` )
);
INSERT INTO iobox_emulation_mode VALUES(-1,'Invalid');
INSERT INTO iobox_emulation_mode VALUES(0,'Card');
INSERT INTO iobox_emulation_mode VALUES(1,'IO');
INSERT INTO iobox_emulation_mode VALUES(2,'Hybrid Card');
INSERT INTO iobox_emulation_mode VALUES(3,'Hybrid IO');
CREATE TABLE `iom_chunks` (
	`id` integer NOT NULL,
	`ref_count` integer NOT NULL,
	`device_id` integer NOT NULL,
	`vendor_id` integer NOT NULL,
	`iom_chunk` text,
	CONSTRAINT `Pk_last_assigned_iom_chunks` PRIMARY KEY ( `id` )
);
INSERT INTO iom_chunks VALUES(-1,16,-1,-1,'');
CREATE TABLE `meter_behavior` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_meter_behavior` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_meter_behavior` UNIQUE ( `name` )
);
INSERT INTO meter_behavior VALUES(0,'Peak');
INSERT INTO meter_behavior VALUES(1,'RMS');
CREATE TABLE `meter_scales` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_meter_scales` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_meter_scales` UNIQUE ( `name` )
);
INSERT INTO meter_scales VALUES(0,'dBFS');
INSERT INTO meter_scales VALUES(1,'dBu');
CREATE TABLE `mixer_settings_aux_busses` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_aux_busses` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_aux_busses` UNIQUE ( `name` )
);
INSERT INTO mixer_settings_aux_busses VALUES(8,'aux bus count is 8');
INSERT INTO mixer_settings_aux_busses VALUES(16,'aux bus count is 16');
CREATE TABLE `mixer_settings_bus_modes` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_bus_modes` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_bus_modes` UNIQUE ( `name` )
);
INSERT INTO mixer_settings_bus_modes VALUES(0,'LCRM-LR');
INSERT INTO mixer_settings_bus_modes VALUES(1,'LCRM-LRMM');
CREATE TABLE `mixer_settings_channels` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_channels` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_channels` UNIQUE ( `name` )
);
INSERT INTO mixer_settings_channels VALUES(-1,'input channels are as per debug conf');
INSERT INTO mixer_settings_channels VALUES(32,'input channels are 32');
INSERT INTO mixer_settings_channels VALUES(48,'input channels are 48');
INSERT INTO mixer_settings_channels VALUES(64,'input channels are 64');
CREATE TABLE `mixer_settings_delay_group_scheme` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_delay_group_scheme` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_delay_group_scheme` UNIQUE ( `name` )
);
INSERT INTO mixer_settings_delay_group_scheme VALUES(-1,'Non');
INSERT INTO mixer_settings_delay_group_scheme VALUES(0,'All');
INSERT INTO mixer_settings_delay_group_scheme VALUES(1,'Bus');
INSERT INTO mixer_settings_delay_group_scheme VALUES(2,'Ltc');
CREATE TABLE `mixer_settings_load_session_opt` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_load_session_opt` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_mixer_settings_load_session_opt` UNIQUE ( `name` )
);
INSERT INTO mixer_settings_load_session_opt VALUES(0,'Load last session and first snapshot');
INSERT INTO mixer_settings_load_session_opt VALUES(1,'Load last session with last snapshot');
INSERT INTO mixer_settings_load_session_opt VALUES(2,'New session');
INSERT INTO mixer_settings_load_session_opt VALUES(3,'Load last session with last state');
INSERT INTO mixer_settings_load_session_opt VALUES(4,'Session template');
INSERT INTO mixer_settings_load_session_opt VALUES(5,'Remote Console');
CREATE TABLE `mixer_settings_mtx_busses` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mixer_settings_mtx_busses` PRIMARY KEY ( `id` )
);
INSERT INTO mixer_settings_mtx_busses VALUES(0,'mtx bus count is 0');
INSERT INTO mixer_settings_mtx_busses VALUES(8,'mtx bus count is 8');
CREATE TABLE `mute_modes` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_mute_modes` PRIMARY KEY ( `id` )
);
INSERT INTO mute_modes VALUES(-1,'N/A');
INSERT INTO mute_modes VALUES(0,'TrackFader');
INSERT INTO mute_modes VALUES(1,'AllRoute');
CREATE TABLE `output_meter_value` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_output_meter_value` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_output_meter_value` UNIQUE ( `name` )
);
INSERT INTO output_meter_value VALUES(0,'Pre fader');
INSERT INTO output_meter_value VALUES(1,'Post fader');
CREATE TABLE `password` (
	`password` text
);
INSERT INTO password VALUES('');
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
INSERT INTO plugin_preset VALUES(0,'a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a',192,'');
INSERT INTO plugin_preset VALUES(1,'5107bf3b41537a1c09a95a7431ee33653abf4f15d7899bd7cb4f98f9625c7813',4,replace('<PresetChunkXMLTree version="2"><Preset Name="Reset" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCTC</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Reset"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters><PluginSpecificXMLData><selected_slot index="-1"></selected_slot></PluginSpecificXMLData></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
INSERT INTO plugin_preset VALUES(2,'be68440c7ece3f733f78adacaf365a105d43271bd74885185dddbbc80ef4f1b0',16,replace('<PresetChunkXMLTree version="2"><Preset Name="" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>NPOT</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
INSERT INTO plugin_preset VALUES(3,'4c7b256db6cf34924b26a70df2651910054ef05f846e8f13c6646920b19ae27f',16,replace('<PresetChunkXMLTree version="2"><Preset Name="" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCDC</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
INSERT INTO plugin_preset VALUES(4,'c8762ed0aa78787021a7268a885423fc0527044c8533479c847c9c61d497c818',32,replace('<PresetChunkXMLTree version="2"><Preset Name="" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCEI</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters><PluginSpecificXMLData><selected_slot index="-1"></selected_slot></PluginSpecificXMLData></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
INSERT INTO plugin_preset VALUES(13,'8bc8e3b96ce343c1ea4dc91e6db60c47a231fe447e898f82ecd337d3313eb83a',3,replace('<PresetChunkXMLTree version="2"><Preset Name="" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCAM</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters><PluginSpecificXMLData><selected_slot index="-1"></selected_slot></PluginSpecificXMLData></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
INSERT INTO plugin_preset VALUES(14,'1fa1ac29323280a55f00276378a9d7a6a404b748ab54ee8416d27b2b27a07225',1,replace('<PresetChunkXMLTree version="2"><Preset Name="" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCMA</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters><PluginSpecificXMLData><selected_slot index="-1"></selected_slot></PluginSpecificXMLData></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n1 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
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
	`dst_track_type_index` integer NOT NULL, factory_route boolean DEFAULT FALSE,
	CONSTRAINT `Pk_scope_routing_0` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `src_track_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `dst_track_type` ) REFERENCES `cluster_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE TABLE `recovery_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_recovery_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_recovery_type` UNIQUE ( `name` )
);
INSERT INTO recovery_type VALUES(0,'Recovery type 0');
INSERT INTO recovery_type VALUES(1,'Recovery type 1');
INSERT INTO recovery_type VALUES(2,'Recovery type 2');
CREATE TABLE `sample_rates` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_sample_rates` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_sample_rates` UNIQUE ( `name` )
);
INSERT INTO sample_rates VALUES(44100,'44100');
INSERT INTO sample_rates VALUES(48000,'48000');
INSERT INTO sample_rates VALUES(88200,'88200');
INSERT INTO sample_rates VALUES(96000,'96000');
INSERT INTO sample_rates VALUES(176400,'176400');
INSERT INTO sample_rates VALUES(192000,'192000');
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
INSERT INTO setup_type VALUES(-1,'BOTH');
INSERT INTO setup_type VALUES(0,'SETUP_A');
INSERT INTO setup_type VALUES(1,'SETUP_B');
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
INSERT INTO snapshot_hot_plugins VALUES(1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1);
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
INSERT INTO snapshot_iom VALUES(1,-1,-1,0,0);
INSERT INTO snapshot_iom VALUES(2,-1,-1,0,1);
INSERT INTO snapshot_iom VALUES(3,-1,-1,0,2);
INSERT INTO snapshot_iom VALUES(4,-1,-1,0,3);
INSERT INTO snapshot_iom VALUES(5,-1,-1,0,4);
INSERT INTO snapshot_iom VALUES(6,-1,-1,0,5);
INSERT INTO snapshot_iom VALUES(7,-1,-1,0,6);
INSERT INTO snapshot_iom VALUES(8,-1,-1,0,7);
INSERT INTO snapshot_iom VALUES(9,-1,-1,1,0);
INSERT INTO snapshot_iom VALUES(10,-1,-1,1,1);
INSERT INTO snapshot_iom VALUES(11,-1,-1,1,2);
INSERT INTO snapshot_iom VALUES(12,-1,-1,1,3);
INSERT INTO snapshot_iom VALUES(13,-1,-1,1,4);
INSERT INTO snapshot_iom VALUES(14,-1,-1,1,5);
INSERT INTO snapshot_iom VALUES(15,-1,-1,1,6);
INSERT INTO snapshot_iom VALUES(16,-1,-1,1,7);
CREATE TABLE `solo_modes` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_solo_modes` PRIMARY KEY ( `id` )
);
INSERT INTO solo_modes VALUES(-1,'N/A');
INSERT INTO solo_modes VALUES(0,'Cue assignment');
INSERT INTO solo_modes VALUES(1,'Solo In Place All');
INSERT INTO solo_modes VALUES(2,'Solo In Place Partial');
CREATE TABLE `sr_preference` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_sr_preference` PRIMARY KEY ( `id` )
);
INSERT INTO sr_preference VALUES(-1,'Invalid');
INSERT INTO sr_preference VALUES(0,'Follower');
INSERT INTO sr_preference VALUES(1,'Requester');
CREATE TABLE `src_routing_type` (
	`id` integer NOT NULL,
	`name` text NOT NULL,
	CONSTRAINT `Pk_src_routing_type` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_src_routing_type` UNIQUE ( `name` )
);
INSERT INTO src_routing_type VALUES(-1,'not specified');
INSERT INTO src_routing_type VALUES(0,'Pre');
INSERT INTO src_routing_type VALUES(1,'Post');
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
INSERT INTO ui_settings VALUES(0,0,0,0,0,0,0,0,0,0,0,0,0,0);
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
CREATE TABLE `clock_source_master` (
	`id` integer NOT NULL,
	`clock_type` integer NOT NULL,
	`mac` bigint NOT NULL,
	CONSTRAINT `Pk_clock_source_master` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_clock_source_master_mac` UNIQUE ( `mac` ),
	FOREIGN KEY ( `id` ) REFERENCES `clock_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
INSERT INTO clock_source_master VALUES(0,0,0);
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
CREATE TABLE `hot_snapshots` (
	`id` integer NOT NULL,
	`snapshot_id` integer,
	CONSTRAINT `Pk_hot_snapshots` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
INSERT INTO hot_snapshots VALUES(0,NULL);
INSERT INTO hot_snapshots VALUES(1,NULL);
INSERT INTO hot_snapshots VALUES(2,NULL);
INSERT INTO hot_snapshots VALUES(3,NULL);
INSERT INTO hot_snapshots VALUES(4,NULL);
INSERT INTO hot_snapshots VALUES(5,NULL);
INSERT INTO hot_snapshots VALUES(6,NULL);
INSERT INTO hot_snapshots VALUES(7,NULL);
CREATE TABLE `main_daw` (
	`id` integer NOT NULL DEFAULT 0,
	`daw_id` integer NOT NULL,
	CONSTRAINT `Pk_main_daw` PRIMARY KEY ( `id` ),
	CONSTRAINT `Ck_single_record` CHECK ( id=0 ),
	FOREIGN KEY ( `daw_id` ) REFERENCES `device_daw`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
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
CREATE TABLE `recalled_snapshot` (
	`number` integer NOT NULL,
	CONSTRAINT `Pk_recalled_scene` PRIMARY KEY ( `number` ),
	FOREIGN KEY ( `number` ) REFERENCES `snapshot`( `number` ) ON DELETE CASCADE ON UPDATE CASCADE
);
INSERT INTO recalled_snapshot VALUES(-1);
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
INSERT INTO snapshot_plugin VALUES(0,0,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(1,0,1,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(2,1,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(3,1,1,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(4,2,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(5,2,1,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(6,3,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(7,3,1,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(8,4,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(9,4,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(10,5,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(11,5,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(12,6,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(13,6,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(14,7,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(15,7,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(16,8,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(17,8,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(18,9,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(19,9,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(20,10,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(21,10,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(22,11,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(23,11,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(24,12,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(25,12,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(26,13,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(27,13,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(28,14,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(29,14,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(30,15,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(31,15,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(32,16,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(33,16,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(34,17,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(35,17,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(36,18,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(37,18,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(38,19,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(39,19,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(40,20,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(41,20,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(42,21,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(43,21,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(44,22,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(45,22,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(46,23,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(47,23,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(48,24,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(49,24,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(50,25,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(51,25,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(52,26,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(53,26,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(54,27,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(55,27,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(56,28,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(57,28,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(58,29,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(59,29,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(60,30,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(61,30,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(62,31,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(63,31,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(64,32,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(65,32,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(66,33,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(67,33,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(68,34,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(69,34,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(70,35,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(71,35,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(72,36,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(73,36,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(74,37,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(75,37,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(76,38,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(77,38,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(78,39,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(79,39,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(80,40,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(81,40,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(82,41,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(83,41,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(84,42,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(85,42,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(86,43,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(87,43,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(88,44,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(89,44,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(90,45,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(91,45,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(92,46,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(93,46,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(94,47,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(95,47,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(96,48,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(97,48,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(98,49,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(99,49,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(100,50,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(101,50,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(102,51,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(103,51,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(104,52,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(105,52,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(106,53,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(107,53,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(108,54,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(109,54,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(110,55,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(111,55,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(112,56,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(113,56,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(114,57,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(115,57,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(116,58,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(117,58,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(118,59,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(119,59,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(120,60,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(121,60,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(122,61,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(123,61,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(124,62,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(125,62,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(126,63,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(127,63,0,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(128,64,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(129,64,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(130,65,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(131,65,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(132,66,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(133,66,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(134,67,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(135,67,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(136,68,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(137,68,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(138,69,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(139,69,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(140,70,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(141,70,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(142,71,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(143,71,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(144,72,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(145,72,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(146,73,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(147,73,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(148,74,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(149,74,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(150,75,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(151,75,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(152,76,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(153,76,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(154,77,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(155,77,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(156,78,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(157,78,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(158,79,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(159,79,2,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(160,80,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(161,80,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(162,81,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(163,81,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(164,82,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(165,82,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(166,83,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(167,83,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(168,84,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(169,84,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(170,85,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(171,85,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(172,86,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(173,86,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(174,87,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(175,87,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(176,88,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(177,88,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(178,89,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(179,89,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(180,90,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(181,90,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(182,91,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(183,91,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(184,92,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(185,92,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(186,93,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(187,93,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(188,94,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(189,94,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(190,95,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(191,95,3,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(192,96,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(193,96,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(194,97,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(195,97,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(196,98,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(197,98,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(198,99,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(199,99,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(200,100,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(201,100,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(202,101,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(203,101,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(204,102,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(205,102,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(206,103,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(207,103,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(208,104,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(209,104,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(210,105,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(211,105,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(212,106,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(213,106,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(214,107,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(215,107,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(216,108,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(217,108,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(218,109,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(219,109,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(220,110,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(221,110,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(222,111,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(223,111,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(224,112,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(225,112,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(226,113,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(227,113,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(228,114,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(229,114,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(230,115,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(231,115,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(232,116,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(233,116,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(234,117,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(235,117,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(236,118,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(237,118,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(238,119,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(239,119,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(240,120,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(241,120,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(242,121,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(243,121,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(244,122,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(245,122,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(246,123,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(247,123,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(248,124,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(249,124,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(250,125,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(251,125,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(252,126,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(253,126,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(254,127,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(255,127,4,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(272,136,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(273,136,13,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(274,137,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(275,137,13,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(276,138,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(277,138,13,-1,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(278,139,0,-2,-1,0,0,1,-9999,-9999,0);
INSERT INTO snapshot_plugin VALUES(279,139,14,-1,-1,0,0,1,-9999,-9999,0);
CREATE TABLE `hot_plug` (
	`number` integer NOT NULL,
	`plug_id` integer DEFAULT -1,
	CONSTRAINT `Pk_hot_plug` PRIMARY KEY ( `number` ),
	FOREIGN KEY ( `plug_id` ) REFERENCES `plug`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE TABLE recall_safe_mixer_param ( id integer NOT NULL, param_type integer NOT NULL, CONSTRAINT Pk_recall_safe_mixer_param PRIMARY KEY ( id ) );
CREATE TABLE scope_mixer_param ( id integer, snapshot_id integer NOT NULL, param_type integer NOT NULL, FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE );
CREATE TABLE IF NOT EXISTS "info" ( id integer NOT NULL PRIMARY KEY, application_type text NOT NULL DEFAULT '', schema_version_major integer NOT NULL, schema_version_minor integer NOT NULL, schema_version_revision integer DEFAULT 0, schema_version_patch integer, session_notes text DEFAULT '' );
INSERT INTO info VALUES(0,'com.korvo.mixer.pavane',3,16,0,2,'example session');
CREATE TABLE IF NOT EXISTS "device_name" ( mac integer NOT NULL, gender integer NOT NULL, key varchar(128) NOT NULL, name text NOT NULL, CONSTRAINT Idx_device_name_key UNIQUE ( key ), FOREIGN KEY ( gender ) REFERENCES device_gender( id ) ON DELETE CASCADE ON UPDATE CASCADE );
CREATE TABLE object ( id integer NOT NULL PRIMARY KEY, obj_type integer NOT NULL, obj_index integer NOT NULL, name varchar(100), CONSTRAINT Idx_object_type_and_index UNIQUE ( obj_type, obj_index ), FOREIGN KEY ( obj_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO object VALUES(0,0,0,'');
INSERT INTO object VALUES(1,0,1,'');
INSERT INTO object VALUES(2,0,2,'');
INSERT INTO object VALUES(3,0,3,'');
INSERT INTO object VALUES(4,0,4,'');
INSERT INTO object VALUES(5,0,5,'');
INSERT INTO object VALUES(6,0,6,'');
INSERT INTO object VALUES(7,0,7,'');
INSERT INTO object VALUES(8,0,8,'');
INSERT INTO object VALUES(9,0,9,'');
INSERT INTO object VALUES(10,0,10,'');
INSERT INTO object VALUES(11,0,11,'');
INSERT INTO object VALUES(12,0,12,'');
INSERT INTO object VALUES(13,0,13,'');
INSERT INTO object VALUES(14,0,14,'');
INSERT INTO object VALUES(15,0,15,'');
INSERT INTO object VALUES(16,0,16,'');
INSERT INTO object VALUES(17,0,17,'');
INSERT INTO object VALUES(18,0,18,'');
INSERT INTO object VALUES(19,0,19,'');
INSERT INTO object VALUES(20,0,20,'');
INSERT INTO object VALUES(21,0,21,'');
INSERT INTO object VALUES(22,0,22,'');
INSERT INTO object VALUES(23,0,23,'');
INSERT INTO object VALUES(24,0,24,'');
INSERT INTO object VALUES(25,0,25,'');
INSERT INTO object VALUES(26,0,26,'');
INSERT INTO object VALUES(27,0,27,'');
INSERT INTO object VALUES(28,0,28,'');
INSERT INTO object VALUES(29,0,29,'');
INSERT INTO object VALUES(30,0,30,'');
INSERT INTO object VALUES(31,0,31,'');
INSERT INTO object VALUES(32,0,32,'');
INSERT INTO object VALUES(33,0,33,'');
INSERT INTO object VALUES(34,0,34,'');
INSERT INTO object VALUES(35,0,35,'');
INSERT INTO object VALUES(36,0,36,'');
INSERT INTO object VALUES(37,0,37,'');
INSERT INTO object VALUES(38,0,38,'');
INSERT INTO object VALUES(39,0,39,'');
INSERT INTO object VALUES(40,0,40,'');
INSERT INTO object VALUES(41,0,41,'');
INSERT INTO object VALUES(42,0,42,'');
INSERT INTO object VALUES(43,0,43,'');
INSERT INTO object VALUES(44,0,44,'');
INSERT INTO object VALUES(45,0,45,'');
INSERT INTO object VALUES(46,0,46,'');
INSERT INTO object VALUES(47,0,47,'');
INSERT INTO object VALUES(48,0,48,'');
INSERT INTO object VALUES(49,0,49,'');
INSERT INTO object VALUES(50,0,50,'');
INSERT INTO object VALUES(51,0,51,'');
INSERT INTO object VALUES(52,0,52,'');
INSERT INTO object VALUES(53,0,53,'');
INSERT INTO object VALUES(54,0,54,'');
INSERT INTO object VALUES(55,0,55,'');
INSERT INTO object VALUES(56,0,56,'');
INSERT INTO object VALUES(57,0,57,'');
INSERT INTO object VALUES(58,0,58,'');
INSERT INTO object VALUES(59,0,59,'');
INSERT INTO object VALUES(60,0,60,'');
INSERT INTO object VALUES(61,0,61,'');
INSERT INTO object VALUES(62,0,62,'');
INSERT INTO object VALUES(63,0,63,'');
INSERT INTO object VALUES(64,11,0,'');
INSERT INTO object VALUES(65,11,1,'');
INSERT INTO object VALUES(66,11,2,'');
INSERT INTO object VALUES(67,11,3,'');
INSERT INTO object VALUES(68,11,4,'');
INSERT INTO object VALUES(69,11,5,'');
INSERT INTO object VALUES(70,11,6,'');
INSERT INTO object VALUES(71,11,7,'');
INSERT INTO object VALUES(72,11,8,'');
INSERT INTO object VALUES(73,11,9,'');
INSERT INTO object VALUES(74,11,10,'');
INSERT INTO object VALUES(75,11,11,'');
INSERT INTO object VALUES(76,11,12,'');
INSERT INTO object VALUES(77,11,13,'');
INSERT INTO object VALUES(78,11,14,'');
INSERT INTO object VALUES(79,11,15,'');
INSERT INTO object VALUES(80,12,0,'');
INSERT INTO object VALUES(81,12,1,'');
INSERT INTO object VALUES(82,12,2,'');
INSERT INTO object VALUES(83,12,3,'');
INSERT INTO object VALUES(84,12,4,'');
INSERT INTO object VALUES(85,12,5,'');
INSERT INTO object VALUES(86,12,6,'');
INSERT INTO object VALUES(87,12,7,'');
INSERT INTO object VALUES(88,12,8,'');
INSERT INTO object VALUES(89,12,9,'');
INSERT INTO object VALUES(90,12,10,'');
INSERT INTO object VALUES(91,12,11,'');
INSERT INTO object VALUES(92,12,12,'');
INSERT INTO object VALUES(93,12,13,'');
INSERT INTO object VALUES(94,12,14,'');
INSERT INTO object VALUES(95,12,15,'');
INSERT INTO object VALUES(96,18,0,'');
INSERT INTO object VALUES(97,18,1,'');
INSERT INTO object VALUES(98,18,2,'');
INSERT INTO object VALUES(99,18,3,'');
INSERT INTO object VALUES(100,18,4,'');
INSERT INTO object VALUES(101,18,5,'');
INSERT INTO object VALUES(102,18,6,'');
INSERT INTO object VALUES(103,18,7,'');
INSERT INTO object VALUES(104,18,8,'');
INSERT INTO object VALUES(105,18,9,'');
INSERT INTO object VALUES(106,18,10,'');
INSERT INTO object VALUES(107,18,11,'');
INSERT INTO object VALUES(108,18,12,'');
INSERT INTO object VALUES(109,18,13,'');
INSERT INTO object VALUES(110,18,14,'');
INSERT INTO object VALUES(111,18,15,'');
INSERT INTO object VALUES(112,18,16,'');
INSERT INTO object VALUES(113,18,17,'');
INSERT INTO object VALUES(114,18,18,'');
INSERT INTO object VALUES(115,18,19,'');
INSERT INTO object VALUES(116,18,20,'');
INSERT INTO object VALUES(117,18,21,'');
INSERT INTO object VALUES(118,18,22,'');
INSERT INTO object VALUES(119,18,23,'');
INSERT INTO object VALUES(120,18,24,'');
INSERT INTO object VALUES(121,18,25,'');
INSERT INTO object VALUES(122,18,26,'');
INSERT INTO object VALUES(123,18,27,'');
INSERT INTO object VALUES(124,18,28,'');
INSERT INTO object VALUES(125,18,29,'');
INSERT INTO object VALUES(126,18,30,'');
INSERT INTO object VALUES(127,18,31,'');
INSERT INTO object VALUES(128,13,0,'MuteGp:0');
INSERT INTO object VALUES(129,13,1,'MuteGp:1');
INSERT INTO object VALUES(130,13,2,'MuteGp:2');
INSERT INTO object VALUES(131,13,3,'MuteGp:3');
INSERT INTO object VALUES(132,13,4,'MuteGp:4');
INSERT INTO object VALUES(133,13,5,'MuteGp:5');
INSERT INTO object VALUES(134,13,6,'MuteGp:6');
INSERT INTO object VALUES(135,13,7,'MuteGp:7');
INSERT INTO object VALUES(136,19,0,'');
INSERT INTO object VALUES(137,19,1,'');
INSERT INTO object VALUES(138,19,2,'');
INSERT INTO object VALUES(139,20,0,'');
INSERT INTO object VALUES(140,21,0,'Latency Group 1');
INSERT INTO object VALUES(141,21,1,'Latency Group 2');
INSERT INTO object VALUES(142,21,2,'Latency Group 3');
INSERT INTO object VALUES(143,21,3,'Latency Group 4');
INSERT INTO object VALUES(144,21,4,'Latency Group 5');
INSERT INTO object VALUES(145,21,5,'Latency Group 6');
INSERT INTO object VALUES(146,21,6,'Latency Group 7');
INSERT INTO object VALUES(147,21,7,'Latency Group 8');
INSERT INTO object VALUES(148,21,8,'Latency Group 9');
INSERT INTO object VALUES(149,21,9,'Latency Group 10');
INSERT INTO object VALUES(150,21,10,'Latency Group 11');
INSERT INTO object VALUES(151,21,11,'Latency Group 12');
INSERT INTO object VALUES(152,21,12,'Latency Group 13');
INSERT INTO object VALUES(153,21,13,'Latency Group 14');
INSERT INTO object VALUES(154,21,14,'Latency Group 15');
INSERT INTO object VALUES(155,21,15,'Latency Group 16');
CREATE TABLE IF NOT EXISTS "chainer" ( obj_id integer NOT NULL, num_inputs integer NOT NULL DEFAULT -1, num_outputs integer NOT NULL DEFAULT -1, input_stem_format integer NOT NULL DEFAULT 0, output_stem_format integer NOT NULL DEFAULT 0, CONSTRAINT Idx_chainer_object UNIQUE ( obj_id ), FOREIGN KEY ( obj_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO chainer VALUES(0,1,1,100,100);
INSERT INTO chainer VALUES(1,1,1,100,100);
INSERT INTO chainer VALUES(2,1,1,100,100);
INSERT INTO chainer VALUES(3,1,1,100,100);
INSERT INTO chainer VALUES(4,-1,-1,-1,-1);
INSERT INTO chainer VALUES(5,-1,-1,-1,-1);
INSERT INTO chainer VALUES(6,-1,-1,-1,-1);
INSERT INTO chainer VALUES(7,-1,-1,-1,-1);
INSERT INTO chainer VALUES(8,-1,-1,-1,-1);
INSERT INTO chainer VALUES(9,-1,-1,-1,-1);
INSERT INTO chainer VALUES(10,-1,-1,-1,-1);
INSERT INTO chainer VALUES(11,-1,-1,-1,-1);
INSERT INTO chainer VALUES(12,-1,-1,-1,-1);
INSERT INTO chainer VALUES(13,-1,-1,-1,-1);
INSERT INTO chainer VALUES(14,-1,-1,-1,-1);
INSERT INTO chainer VALUES(15,-1,-1,-1,-1);
INSERT INTO chainer VALUES(16,-1,-1,-1,-1);
INSERT INTO chainer VALUES(17,-1,-1,-1,-1);
INSERT INTO chainer VALUES(18,-1,-1,-1,-1);
INSERT INTO chainer VALUES(19,-1,-1,-1,-1);
INSERT INTO chainer VALUES(20,-1,-1,-1,-1);
INSERT INTO chainer VALUES(21,-1,-1,-1,-1);
INSERT INTO chainer VALUES(22,-1,-1,-1,-1);
INSERT INTO chainer VALUES(23,-1,-1,-1,-1);
INSERT INTO chainer VALUES(24,-1,-1,-1,-1);
INSERT INTO chainer VALUES(25,-1,-1,-1,-1);
INSERT INTO chainer VALUES(26,-1,-1,-1,-1);
INSERT INTO chainer VALUES(27,-1,-1,-1,-1);
INSERT INTO chainer VALUES(28,-1,-1,-1,-1);
INSERT INTO chainer VALUES(29,-1,-1,-1,-1);
INSERT INTO chainer VALUES(30,-1,-1,-1,-1);
INSERT INTO chainer VALUES(31,-1,-1,-1,-1);
INSERT INTO chainer VALUES(32,-1,-1,-1,-1);
INSERT INTO chainer VALUES(33,-1,-1,-1,-1);
INSERT INTO chainer VALUES(34,-1,-1,-1,-1);
INSERT INTO chainer VALUES(35,-1,-1,-1,-1);
INSERT INTO chainer VALUES(36,-1,-1,-1,-1);
INSERT INTO chainer VALUES(37,-1,-1,-1,-1);
INSERT INTO chainer VALUES(38,-1,-1,-1,-1);
INSERT INTO chainer VALUES(39,-1,-1,-1,-1);
INSERT INTO chainer VALUES(40,-1,-1,-1,-1);
INSERT INTO chainer VALUES(41,-1,-1,-1,-1);
INSERT INTO chainer VALUES(42,-1,-1,-1,-1);
INSERT INTO chainer VALUES(43,-1,-1,-1,-1);
INSERT INTO chainer VALUES(44,-1,-1,-1,-1);
INSERT INTO chainer VALUES(45,-1,-1,-1,-1);
INSERT INTO chainer VALUES(46,-1,-1,-1,-1);
INSERT INTO chainer VALUES(47,-1,-1,-1,-1);
INSERT INTO chainer VALUES(48,-1,-1,-1,-1);
INSERT INTO chainer VALUES(49,-1,-1,-1,-1);
INSERT INTO chainer VALUES(50,-1,-1,-1,-1);
INSERT INTO chainer VALUES(51,-1,-1,-1,-1);
INSERT INTO chainer VALUES(52,-1,-1,-1,-1);
INSERT INTO chainer VALUES(53,-1,-1,-1,-1);
INSERT INTO chainer VALUES(54,-1,-1,-1,-1);
INSERT INTO chainer VALUES(55,-1,-1,-1,-1);
INSERT INTO chainer VALUES(56,-1,-1,-1,-1);
INSERT INTO chainer VALUES(57,-1,-1,-1,-1);
INSERT INTO chainer VALUES(58,-1,-1,-1,-1);
INSERT INTO chainer VALUES(59,-1,-1,-1,-1);
INSERT INTO chainer VALUES(60,-1,-1,-1,-1);
INSERT INTO chainer VALUES(61,-1,-1,-1,-1);
INSERT INTO chainer VALUES(62,-1,-1,-1,-1);
INSERT INTO chainer VALUES(63,-1,-1,-1,-1);
INSERT INTO chainer VALUES(64,0,8,0,0);
INSERT INTO chainer VALUES(65,0,8,0,0);
INSERT INTO chainer VALUES(66,0,8,0,0);
INSERT INTO chainer VALUES(67,0,8,0,0);
INSERT INTO chainer VALUES(68,0,8,0,0);
INSERT INTO chainer VALUES(69,0,8,0,0);
INSERT INTO chainer VALUES(70,0,8,0,0);
INSERT INTO chainer VALUES(71,0,8,0,0);
INSERT INTO chainer VALUES(72,0,8,0,0);
INSERT INTO chainer VALUES(73,0,8,0,0);
INSERT INTO chainer VALUES(74,0,8,0,0);
INSERT INTO chainer VALUES(75,0,8,0,0);
INSERT INTO chainer VALUES(76,0,8,0,0);
INSERT INTO chainer VALUES(77,0,8,0,0);
INSERT INTO chainer VALUES(78,0,8,0,0);
INSERT INTO chainer VALUES(79,0,8,0,0);
INSERT INTO chainer VALUES(80,0,1,0,0);
INSERT INTO chainer VALUES(81,0,1,0,0);
INSERT INTO chainer VALUES(82,0,1,0,0);
INSERT INTO chainer VALUES(83,0,1,0,0);
INSERT INTO chainer VALUES(84,0,1,0,0);
INSERT INTO chainer VALUES(85,0,1,0,0);
INSERT INTO chainer VALUES(86,0,1,0,0);
INSERT INTO chainer VALUES(87,0,1,0,0);
INSERT INTO chainer VALUES(88,0,1,0,0);
INSERT INTO chainer VALUES(89,0,1,0,0);
INSERT INTO chainer VALUES(90,0,1,0,0);
INSERT INTO chainer VALUES(91,0,1,0,0);
INSERT INTO chainer VALUES(92,0,1,0,0);
INSERT INTO chainer VALUES(93,0,1,0,0);
INSERT INTO chainer VALUES(94,0,1,0,0);
INSERT INTO chainer VALUES(95,0,1,0,0);
INSERT INTO chainer VALUES(96,0,1,0,0);
INSERT INTO chainer VALUES(97,0,1,0,0);
INSERT INTO chainer VALUES(98,0,1,0,0);
INSERT INTO chainer VALUES(99,0,1,0,0);
INSERT INTO chainer VALUES(100,0,1,0,0);
INSERT INTO chainer VALUES(101,0,1,0,0);
INSERT INTO chainer VALUES(102,0,1,0,0);
INSERT INTO chainer VALUES(103,0,1,0,0);
INSERT INTO chainer VALUES(104,0,1,0,0);
INSERT INTO chainer VALUES(105,0,1,0,0);
INSERT INTO chainer VALUES(106,0,1,0,0);
INSERT INTO chainer VALUES(107,0,1,0,0);
INSERT INTO chainer VALUES(108,0,1,0,0);
INSERT INTO chainer VALUES(109,0,1,0,0);
INSERT INTO chainer VALUES(110,0,1,0,0);
INSERT INTO chainer VALUES(111,0,1,0,0);
INSERT INTO chainer VALUES(112,0,1,0,0);
INSERT INTO chainer VALUES(113,0,1,0,0);
INSERT INTO chainer VALUES(114,0,1,0,0);
INSERT INTO chainer VALUES(115,0,1,0,0);
INSERT INTO chainer VALUES(116,0,1,0,0);
INSERT INTO chainer VALUES(117,0,1,0,0);
INSERT INTO chainer VALUES(118,0,1,0,0);
INSERT INTO chainer VALUES(119,0,1,0,0);
INSERT INTO chainer VALUES(120,0,1,0,0);
INSERT INTO chainer VALUES(121,0,1,0,0);
INSERT INTO chainer VALUES(122,0,1,0,0);
INSERT INTO chainer VALUES(123,0,1,0,0);
INSERT INTO chainer VALUES(124,0,1,0,0);
INSERT INTO chainer VALUES(125,0,1,0,0);
INSERT INTO chainer VALUES(126,0,1,0,0);
INSERT INTO chainer VALUES(127,0,1,0,0);
INSERT INTO chainer VALUES(136,0,1,0,0);
INSERT INTO chainer VALUES(137,0,1,0,0);
INSERT INTO chainer VALUES(138,0,1,0,0);
INSERT INTO chainer VALUES(139,0,1,0,0);
CREATE TABLE IF NOT EXISTS "snapshot_assignment" ( id integer NOT NULL PRIMARY KEY, snapshot_id integer NOT NULL, src_id integer NOT NULL, src_section_type integer NOT NULL, src_section_index integer NOT NULL, src_channel_index integer NOT NULL, src_control_id integer NOT NULL, src_asgn_type integer NOT NULL, dst_id integer NOT NULL, dst_section_type integer NOT NULL, dst_section_index integer NOT NULL, dst_channel_index integer NOT NULL, dst_control_id integer NOT NULL, dst_asgn_type integer NOT NULL, status integer NOT NULL, CONSTRAINT Idx_snapshot_assignment_index UNIQUE ( snapshot_id, src_id, src_section_type, src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_id, dst_section_type, dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type ), FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( src_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( dst_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE );
CREATE TABLE IF NOT EXISTS "plug" ( id integer NOT NULL PRIMARY KEY, chainer_id integer NOT NULL, slot integer NOT NULL, plugin_name text NOT NULL, plugin_id integer NOT NULL, disabled boolean NOT NULL, recall_safe boolean NOT NULL DEFAULT 0, side_chain boolean NOT NULL, hot_plugin integer NOT NULL DEFAULT -1, vendor_name text DEFAULT '', plug_role integer NOT NULL DEFAULT 0, ignore_latency boolean NOT NULL DEFAULT 'FALSE', CONSTRAINT Idx_plug_slot UNIQUE ( slot, chainer_id ), FOREIGN KEY ( chainer_id ) REFERENCES chainer( obj_id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO plug VALUES(0,0,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(1,1,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(2,2,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(3,3,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(4,4,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(5,5,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(6,6,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(7,7,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(8,8,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(9,9,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(10,10,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(11,11,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(12,12,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(13,13,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(14,14,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(15,15,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(16,16,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(17,17,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(18,18,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(19,19,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(20,20,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(21,21,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(22,22,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(23,23,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(24,24,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(25,25,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(26,26,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(27,27,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(28,28,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(29,29,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(30,30,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(31,31,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(32,32,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(33,33,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(34,34,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(35,35,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(36,36,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(37,37,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(38,38,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(39,39,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(40,40,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(41,41,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(42,42,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(43,43,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(44,44,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(45,45,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(46,46,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(47,47,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(48,48,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(49,49,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(50,50,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(51,51,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(52,52,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(53,53,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(54,54,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(55,55,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(56,56,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(57,57,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(58,58,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(59,59,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(60,60,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(61,61,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(62,62,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(63,63,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(64,64,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(65,65,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(66,66,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(67,67,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(68,68,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(69,69,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(70,70,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(71,71,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(72,72,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(73,73,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(74,74,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(75,75,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(76,76,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(77,77,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(78,78,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(79,79,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(80,80,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(81,81,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(82,82,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(83,83,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(84,84,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(85,85,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(86,86,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(87,87,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(88,88,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(89,89,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(90,90,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(91,91,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(92,92,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(93,93,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(94,94,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(95,95,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(96,96,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(97,97,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(98,98,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(99,99,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(100,100,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(101,101,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(102,102,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(103,103,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(104,104,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(105,105,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(106,106,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(107,107,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(108,108,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(109,109,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(110,110,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(111,111,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(112,112,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(113,113,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(114,114,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(115,115,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(116,116,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(117,117,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(118,118,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(119,119,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(120,120,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(121,121,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(122,122,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(123,123,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(124,124,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(125,125,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(126,126,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(127,127,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(136,136,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(137,137,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(138,138,-1,'','',0,0,0,-1,'',0,0);
INSERT INTO plug VALUES(139,139,-1,'','',0,0,0,-1,'',0,0);
CREATE TABLE IF NOT EXISTS "talk_back_specific_data" ( chainer_id integer NOT NULL, preset text NOT NULL, CONSTRAINT Idx_talk_back_specific_data UNIQUE ( chainer_id ), FOREIGN KEY ( chainer_id ) REFERENCES chainer( obj_id ) ON DELETE CASCADE ON UPDATE CASCADE );
CREATE TABLE IF NOT EXISTS "snapshot_chainer" ( id integer NOT NULL PRIMARY KEY, chainer_id integer NOT NULL, snapshot_id integer NOT NULL, name text NOT NULL, preset_name text NOT NULL DEFAULT '', FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( chainer_id ) REFERENCES chainer( obj_id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO snapshot_chainer VALUES(1,0,-2,'','');
INSERT INTO snapshot_chainer VALUES(2,0,-1,'Rack 1','');
INSERT INTO snapshot_chainer VALUES(3,1,-2,'','');
INSERT INTO snapshot_chainer VALUES(4,1,-1,'Rack 2','');
INSERT INTO snapshot_chainer VALUES(5,2,-2,'','');
INSERT INTO snapshot_chainer VALUES(6,2,-1,'Rack 3','');
INSERT INTO snapshot_chainer VALUES(7,3,-2,'','');
INSERT INTO snapshot_chainer VALUES(8,3,-1,'Rack 4','');
INSERT INTO snapshot_chainer VALUES(9,4,-2,'','');
INSERT INTO snapshot_chainer VALUES(10,4,-1,'','');
INSERT INTO snapshot_chainer VALUES(11,5,-2,'','');
INSERT INTO snapshot_chainer VALUES(12,5,-1,'','');
INSERT INTO snapshot_chainer VALUES(13,6,-2,'','');
INSERT INTO snapshot_chainer VALUES(14,6,-1,'','');
INSERT INTO snapshot_chainer VALUES(15,7,-2,'','');
INSERT INTO snapshot_chainer VALUES(16,7,-1,'','');
INSERT INTO snapshot_chainer VALUES(17,8,-2,'','');
INSERT INTO snapshot_chainer VALUES(18,8,-1,'','');
INSERT INTO snapshot_chainer VALUES(19,9,-2,'','');
INSERT INTO snapshot_chainer VALUES(20,9,-1,'','');
INSERT INTO snapshot_chainer VALUES(21,10,-2,'','');
INSERT INTO snapshot_chainer VALUES(22,10,-1,'','');
INSERT INTO snapshot_chainer VALUES(23,11,-2,'','');
INSERT INTO snapshot_chainer VALUES(24,11,-1,'','');
INSERT INTO snapshot_chainer VALUES(25,12,-2,'','');
INSERT INTO snapshot_chainer VALUES(26,12,-1,'','');
INSERT INTO snapshot_chainer VALUES(27,13,-2,'','');
INSERT INTO snapshot_chainer VALUES(28,13,-1,'','');
INSERT INTO snapshot_chainer VALUES(29,14,-2,'','');
INSERT INTO snapshot_chainer VALUES(30,14,-1,'','');
INSERT INTO snapshot_chainer VALUES(31,15,-2,'','');
INSERT INTO snapshot_chainer VALUES(32,15,-1,'','');
INSERT INTO snapshot_chainer VALUES(33,16,-2,'','');
INSERT INTO snapshot_chainer VALUES(34,16,-1,'','');
INSERT INTO snapshot_chainer VALUES(35,17,-2,'','');
INSERT INTO snapshot_chainer VALUES(36,17,-1,'','');
INSERT INTO snapshot_chainer VALUES(37,18,-2,'','');
INSERT INTO snapshot_chainer VALUES(38,18,-1,'','');
INSERT INTO snapshot_chainer VALUES(39,19,-2,'','');
INSERT INTO snapshot_chainer VALUES(40,19,-1,'','');
INSERT INTO snapshot_chainer VALUES(41,20,-2,'','');
INSERT INTO snapshot_chainer VALUES(42,20,-1,'','');
INSERT INTO snapshot_chainer VALUES(43,21,-2,'','');
INSERT INTO snapshot_chainer VALUES(44,21,-1,'','');
INSERT INTO snapshot_chainer VALUES(45,22,-2,'','');
INSERT INTO snapshot_chainer VALUES(46,22,-1,'','');
INSERT INTO snapshot_chainer VALUES(47,23,-2,'','');
INSERT INTO snapshot_chainer VALUES(48,23,-1,'','');
INSERT INTO snapshot_chainer VALUES(49,24,-2,'','');
INSERT INTO snapshot_chainer VALUES(50,24,-1,'','');
INSERT INTO snapshot_chainer VALUES(51,25,-2,'','');
INSERT INTO snapshot_chainer VALUES(52,25,-1,'','');
INSERT INTO snapshot_chainer VALUES(53,26,-2,'','');
INSERT INTO snapshot_chainer VALUES(54,26,-1,'','');
INSERT INTO snapshot_chainer VALUES(55,27,-2,'','');
INSERT INTO snapshot_chainer VALUES(56,27,-1,'','');
INSERT INTO snapshot_chainer VALUES(57,28,-2,'','');
INSERT INTO snapshot_chainer VALUES(58,28,-1,'','');
INSERT INTO snapshot_chainer VALUES(59,29,-2,'','');
INSERT INTO snapshot_chainer VALUES(60,29,-1,'','');
INSERT INTO snapshot_chainer VALUES(61,30,-2,'','');
INSERT INTO snapshot_chainer VALUES(62,30,-1,'','');
INSERT INTO snapshot_chainer VALUES(63,31,-2,'','');
INSERT INTO snapshot_chainer VALUES(64,31,-1,'','');
INSERT INTO snapshot_chainer VALUES(65,32,-2,'','');
INSERT INTO snapshot_chainer VALUES(66,32,-1,'','');
INSERT INTO snapshot_chainer VALUES(67,33,-2,'','');
INSERT INTO snapshot_chainer VALUES(68,33,-1,'','');
INSERT INTO snapshot_chainer VALUES(69,34,-2,'','');
INSERT INTO snapshot_chainer VALUES(70,34,-1,'','');
INSERT INTO snapshot_chainer VALUES(71,35,-2,'','');
INSERT INTO snapshot_chainer VALUES(72,35,-1,'','');
INSERT INTO snapshot_chainer VALUES(73,36,-2,'','');
INSERT INTO snapshot_chainer VALUES(74,36,-1,'','');
INSERT INTO snapshot_chainer VALUES(75,37,-2,'','');
INSERT INTO snapshot_chainer VALUES(76,37,-1,'','');
INSERT INTO snapshot_chainer VALUES(77,38,-2,'','');
INSERT INTO snapshot_chainer VALUES(78,38,-1,'','');
INSERT INTO snapshot_chainer VALUES(79,39,-2,'','');
INSERT INTO snapshot_chainer VALUES(80,39,-1,'','');
INSERT INTO snapshot_chainer VALUES(81,40,-2,'','');
INSERT INTO snapshot_chainer VALUES(82,40,-1,'','');
INSERT INTO snapshot_chainer VALUES(83,41,-2,'','');
INSERT INTO snapshot_chainer VALUES(84,41,-1,'','');
INSERT INTO snapshot_chainer VALUES(85,42,-2,'','');
INSERT INTO snapshot_chainer VALUES(86,42,-1,'','');
INSERT INTO snapshot_chainer VALUES(87,43,-2,'','');
INSERT INTO snapshot_chainer VALUES(88,43,-1,'','');
INSERT INTO snapshot_chainer VALUES(89,44,-2,'','');
INSERT INTO snapshot_chainer VALUES(90,44,-1,'','');
INSERT INTO snapshot_chainer VALUES(91,45,-2,'','');
INSERT INTO snapshot_chainer VALUES(92,45,-1,'','');
INSERT INTO snapshot_chainer VALUES(93,46,-2,'','');
INSERT INTO snapshot_chainer VALUES(94,46,-1,'','');
INSERT INTO snapshot_chainer VALUES(95,47,-2,'','');
INSERT INTO snapshot_chainer VALUES(96,47,-1,'','');
INSERT INTO snapshot_chainer VALUES(97,48,-2,'','');
INSERT INTO snapshot_chainer VALUES(98,48,-1,'','');
INSERT INTO snapshot_chainer VALUES(99,49,-2,'','');
INSERT INTO snapshot_chainer VALUES(100,49,-1,'','');
INSERT INTO snapshot_chainer VALUES(101,50,-2,'','');
INSERT INTO snapshot_chainer VALUES(102,50,-1,'','');
INSERT INTO snapshot_chainer VALUES(103,51,-2,'','');
INSERT INTO snapshot_chainer VALUES(104,51,-1,'','');
INSERT INTO snapshot_chainer VALUES(105,52,-2,'','');
INSERT INTO snapshot_chainer VALUES(106,52,-1,'','');
INSERT INTO snapshot_chainer VALUES(107,53,-2,'','');
INSERT INTO snapshot_chainer VALUES(108,53,-1,'','');
INSERT INTO snapshot_chainer VALUES(109,54,-2,'','');
INSERT INTO snapshot_chainer VALUES(110,54,-1,'','');
INSERT INTO snapshot_chainer VALUES(111,55,-2,'','');
INSERT INTO snapshot_chainer VALUES(112,55,-1,'','');
INSERT INTO snapshot_chainer VALUES(113,56,-2,'','');
INSERT INTO snapshot_chainer VALUES(114,56,-1,'','');
INSERT INTO snapshot_chainer VALUES(115,57,-2,'','');
INSERT INTO snapshot_chainer VALUES(116,57,-1,'','');
INSERT INTO snapshot_chainer VALUES(117,58,-2,'','');
INSERT INTO snapshot_chainer VALUES(118,58,-1,'','');
INSERT INTO snapshot_chainer VALUES(119,59,-2,'','');
INSERT INTO snapshot_chainer VALUES(120,59,-1,'','');
INSERT INTO snapshot_chainer VALUES(121,60,-2,'','');
INSERT INTO snapshot_chainer VALUES(122,60,-1,'','');
INSERT INTO snapshot_chainer VALUES(123,61,-2,'','');
INSERT INTO snapshot_chainer VALUES(124,61,-1,'','');
INSERT INTO snapshot_chainer VALUES(125,62,-2,'','');
INSERT INTO snapshot_chainer VALUES(126,62,-1,'','');
INSERT INTO snapshot_chainer VALUES(127,63,-2,'','');
INSERT INTO snapshot_chainer VALUES(128,63,-1,'','');
INSERT INTO snapshot_chainer VALUES(129,64,-2,'','');
INSERT INTO snapshot_chainer VALUES(130,64,-1,'','');
INSERT INTO snapshot_chainer VALUES(131,65,-2,'','');
INSERT INTO snapshot_chainer VALUES(132,65,-1,'','');
INSERT INTO snapshot_chainer VALUES(133,66,-2,'','');
INSERT INTO snapshot_chainer VALUES(134,66,-1,'','');
INSERT INTO snapshot_chainer VALUES(135,67,-2,'','');
INSERT INTO snapshot_chainer VALUES(136,67,-1,'','');
INSERT INTO snapshot_chainer VALUES(137,68,-2,'','');
INSERT INTO snapshot_chainer VALUES(138,68,-1,'','');
INSERT INTO snapshot_chainer VALUES(139,69,-2,'','');
INSERT INTO snapshot_chainer VALUES(140,69,-1,'','');
INSERT INTO snapshot_chainer VALUES(141,70,-2,'','');
INSERT INTO snapshot_chainer VALUES(142,70,-1,'','');
INSERT INTO snapshot_chainer VALUES(143,71,-2,'','');
INSERT INTO snapshot_chainer VALUES(144,71,-1,'','');
INSERT INTO snapshot_chainer VALUES(145,72,-2,'','');
INSERT INTO snapshot_chainer VALUES(146,72,-1,'','');
INSERT INTO snapshot_chainer VALUES(147,73,-2,'','');
INSERT INTO snapshot_chainer VALUES(148,73,-1,'','');
INSERT INTO snapshot_chainer VALUES(149,74,-2,'','');
INSERT INTO snapshot_chainer VALUES(150,74,-1,'','');
INSERT INTO snapshot_chainer VALUES(151,75,-2,'','');
INSERT INTO snapshot_chainer VALUES(152,75,-1,'','');
INSERT INTO snapshot_chainer VALUES(153,76,-2,'','');
INSERT INTO snapshot_chainer VALUES(154,76,-1,'','');
INSERT INTO snapshot_chainer VALUES(155,77,-2,'','');
INSERT INTO snapshot_chainer VALUES(156,77,-1,'','');
INSERT INTO snapshot_chainer VALUES(157,78,-2,'','');
INSERT INTO snapshot_chainer VALUES(158,78,-1,'','');
INSERT INTO snapshot_chainer VALUES(159,79,-2,'','');
INSERT INTO snapshot_chainer VALUES(160,79,-1,'','');
INSERT INTO snapshot_chainer VALUES(161,80,-2,'','');
INSERT INTO snapshot_chainer VALUES(162,80,-1,'Link 1','');
INSERT INTO snapshot_chainer VALUES(163,81,-2,'','');
INSERT INTO snapshot_chainer VALUES(164,81,-1,'Link 2','');
INSERT INTO snapshot_chainer VALUES(165,82,-2,'','');
INSERT INTO snapshot_chainer VALUES(166,82,-1,'Link 3','');
INSERT INTO snapshot_chainer VALUES(167,83,-2,'','');
INSERT INTO snapshot_chainer VALUES(168,83,-1,'Link 4','');
INSERT INTO snapshot_chainer VALUES(169,84,-2,'','');
INSERT INTO snapshot_chainer VALUES(170,84,-1,'Link 5','');
INSERT INTO snapshot_chainer VALUES(171,85,-2,'','');
INSERT INTO snapshot_chainer VALUES(172,85,-1,'Link 6','');
INSERT INTO snapshot_chainer VALUES(173,86,-2,'','');
INSERT INTO snapshot_chainer VALUES(174,86,-1,'Link 7','');
INSERT INTO snapshot_chainer VALUES(175,87,-2,'','');
INSERT INTO snapshot_chainer VALUES(176,87,-1,'Link 8','');
INSERT INTO snapshot_chainer VALUES(177,88,-2,'','');
INSERT INTO snapshot_chainer VALUES(178,88,-1,'Link 9','');
INSERT INTO snapshot_chainer VALUES(179,89,-2,'','');
INSERT INTO snapshot_chainer VALUES(180,89,-1,'Link 10','');
INSERT INTO snapshot_chainer VALUES(181,90,-2,'','');
INSERT INTO snapshot_chainer VALUES(182,90,-1,'Link 11','');
INSERT INTO snapshot_chainer VALUES(183,91,-2,'','');
INSERT INTO snapshot_chainer VALUES(184,91,-1,'Link 12','');
INSERT INTO snapshot_chainer VALUES(185,92,-2,'','');
INSERT INTO snapshot_chainer VALUES(186,92,-1,'Link 13','');
INSERT INTO snapshot_chainer VALUES(187,93,-2,'','');
INSERT INTO snapshot_chainer VALUES(188,93,-1,'Link 14','');
INSERT INTO snapshot_chainer VALUES(189,94,-2,'','');
INSERT INTO snapshot_chainer VALUES(190,94,-1,'Link 15','');
INSERT INTO snapshot_chainer VALUES(191,95,-2,'','');
INSERT INTO snapshot_chainer VALUES(192,95,-1,'Link 16','');
INSERT INTO snapshot_chainer VALUES(193,96,-2,'','');
INSERT INTO snapshot_chainer VALUES(194,96,-1,'EXT Insert 1','');
INSERT INTO snapshot_chainer VALUES(195,97,-2,'','');
INSERT INTO snapshot_chainer VALUES(196,97,-1,'EXT Insert 2','');
INSERT INTO snapshot_chainer VALUES(197,98,-2,'','');
INSERT INTO snapshot_chainer VALUES(198,98,-1,'EXT Insert 3','');
INSERT INTO snapshot_chainer VALUES(199,99,-2,'','');
INSERT INTO snapshot_chainer VALUES(200,99,-1,'EXT Insert 4','');
INSERT INTO snapshot_chainer VALUES(201,100,-2,'','');
INSERT INTO snapshot_chainer VALUES(202,100,-1,'EXT Insert 5','');
INSERT INTO snapshot_chainer VALUES(203,101,-2,'','');
INSERT INTO snapshot_chainer VALUES(204,101,-1,'EXT Insert 6','');
INSERT INTO snapshot_chainer VALUES(205,102,-2,'','');
INSERT INTO snapshot_chainer VALUES(206,102,-1,'EXT Insert 7','');
INSERT INTO snapshot_chainer VALUES(207,103,-2,'','');
INSERT INTO snapshot_chainer VALUES(208,103,-1,'EXT Insert 8','');
INSERT INTO snapshot_chainer VALUES(209,104,-2,'','');
INSERT INTO snapshot_chainer VALUES(210,104,-1,'EXT Insert 9','');
INSERT INTO snapshot_chainer VALUES(211,105,-2,'','');
INSERT INTO snapshot_chainer VALUES(212,105,-1,'EXT Insert 10','');
INSERT INTO snapshot_chainer VALUES(213,106,-2,'','');
INSERT INTO snapshot_chainer VALUES(214,106,-1,'EXT Insert 11','');
INSERT INTO snapshot_chainer VALUES(215,107,-2,'','');
INSERT INTO snapshot_chainer VALUES(216,107,-1,'EXT Insert 12','');
INSERT INTO snapshot_chainer VALUES(217,108,-2,'','');
INSERT INTO snapshot_chainer VALUES(218,108,-1,'EXT Insert 13','');
INSERT INTO snapshot_chainer VALUES(219,109,-2,'','');
INSERT INTO snapshot_chainer VALUES(220,109,-1,'EXT Insert 14','');
INSERT INTO snapshot_chainer VALUES(221,110,-2,'','');
INSERT INTO snapshot_chainer VALUES(222,110,-1,'EXT Insert 15','');
INSERT INTO snapshot_chainer VALUES(223,111,-2,'','');
INSERT INTO snapshot_chainer VALUES(224,111,-1,'EXT Insert 16','');
INSERT INTO snapshot_chainer VALUES(225,112,-2,'','');
INSERT INTO snapshot_chainer VALUES(226,112,-1,'EXT Insert 17','');
INSERT INTO snapshot_chainer VALUES(227,113,-2,'','');
INSERT INTO snapshot_chainer VALUES(228,113,-1,'EXT Insert 18','');
INSERT INTO snapshot_chainer VALUES(229,114,-2,'','');
INSERT INTO snapshot_chainer VALUES(230,114,-1,'EXT Insert 19','');
INSERT INTO snapshot_chainer VALUES(231,115,-2,'','');
INSERT INTO snapshot_chainer VALUES(232,115,-1,'EXT Insert 20','');
INSERT INTO snapshot_chainer VALUES(233,116,-2,'','');
INSERT INTO snapshot_chainer VALUES(234,116,-1,'EXT Insert 21','');
INSERT INTO snapshot_chainer VALUES(235,117,-2,'','');
INSERT INTO snapshot_chainer VALUES(236,117,-1,'EXT Insert 22','');
INSERT INTO snapshot_chainer VALUES(237,118,-2,'','');
INSERT INTO snapshot_chainer VALUES(238,118,-1,'EXT Insert 23','');
INSERT INTO snapshot_chainer VALUES(239,119,-2,'','');
INSERT INTO snapshot_chainer VALUES(240,119,-1,'EXT Insert 24','');
INSERT INTO snapshot_chainer VALUES(241,120,-2,'','');
INSERT INTO snapshot_chainer VALUES(242,120,-1,'EXT Insert 25','');
INSERT INTO snapshot_chainer VALUES(243,121,-2,'','');
INSERT INTO snapshot_chainer VALUES(244,121,-1,'EXT Insert 26','');
INSERT INTO snapshot_chainer VALUES(245,122,-2,'','');
INSERT INTO snapshot_chainer VALUES(246,122,-1,'EXT Insert 27','');
INSERT INTO snapshot_chainer VALUES(247,123,-2,'','');
INSERT INTO snapshot_chainer VALUES(248,123,-1,'EXT Insert 28','');
INSERT INTO snapshot_chainer VALUES(249,124,-2,'','');
INSERT INTO snapshot_chainer VALUES(250,124,-1,'EXT Insert 29','');
INSERT INTO snapshot_chainer VALUES(251,125,-2,'','');
INSERT INTO snapshot_chainer VALUES(252,125,-1,'EXT Insert 30','');
INSERT INTO snapshot_chainer VALUES(253,126,-2,'','');
INSERT INTO snapshot_chainer VALUES(254,126,-1,'EXT Insert 31','');
INSERT INTO snapshot_chainer VALUES(255,127,-2,'','');
INSERT INTO snapshot_chainer VALUES(256,127,-1,'EXT Insert 32','');
INSERT INTO snapshot_chainer VALUES(273,136,-2,'','');
INSERT INTO snapshot_chainer VALUES(274,136,-1,'AutoMix 1','');
INSERT INTO snapshot_chainer VALUES(275,137,-2,'','');
INSERT INTO snapshot_chainer VALUES(276,137,-1,'AutoMix 2','');
INSERT INTO snapshot_chainer VALUES(277,138,-2,'','');
INSERT INTO snapshot_chainer VALUES(278,138,-1,'AutoMix 3','');
INSERT INTO snapshot_chainer VALUES(279,139,-2,'','');
INSERT INTO snapshot_chainer VALUES(280,139,-1,'','');
CREATE TABLE delay_setting_type ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO delay_setting_type VALUES(0,'Auto');
INSERT INTO delay_setting_type VALUES(1,'Manual');
CREATE TABLE delay_units_type ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO delay_units_type VALUES(0,'Samples');
INSERT INTO delay_units_type VALUES(1,'ms');
INSERT INTO delay_units_type VALUES(2,'Feet');
INSERT INTO delay_units_type VALUES(3,'Meters');
INSERT INTO delay_units_type VALUES(4,'MicroSec');
CREATE TABLE latency_group ( obj_id integer NOT NULL, is_active boolean NOT NULL, delay double NOT NULL DEFAULT 0, delay_units_type integer NOT NULL, delay_setting_type integer NOT NULL, color integer NOT NULL, CONSTRAINT Idx_snapshot_latency_group_object UNIQUE ( obj_id ), FOREIGN KEY ( delay_units_type ) REFERENCES delay_units_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( delay_setting_type ) REFERENCES delay_setting_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( obj_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO latency_group VALUES(140,0,0.0,0,0,0);
INSERT INTO latency_group VALUES(141,0,0.0,0,0,1);
INSERT INTO latency_group VALUES(142,0,0.0,0,0,2);
INSERT INTO latency_group VALUES(143,0,0.0,0,0,3);
INSERT INTO latency_group VALUES(144,0,0.0,0,0,4);
INSERT INTO latency_group VALUES(145,0,0.0,0,0,5);
INSERT INTO latency_group VALUES(146,0,0.0,0,0,6);
INSERT INTO latency_group VALUES(147,0,0.0,0,0,7);
INSERT INTO latency_group VALUES(148,0,0.0,0,0,8);
INSERT INTO latency_group VALUES(149,0,0.0,0,0,9);
INSERT INTO latency_group VALUES(150,0,0.0,0,0,10);
INSERT INTO latency_group VALUES(151,0,0.0,0,0,11);
INSERT INTO latency_group VALUES(152,0,0.0,0,0,12);
INSERT INTO latency_group VALUES(153,0,0.0,0,0,13);
INSERT INTO latency_group VALUES(154,0,0.0,0,0,14);
INSERT INTO latency_group VALUES(155,0,0.0,0,0,15);
CREATE TABLE snapshot_mute_group ( obj_id integer NOT NULL, snapshot_id integer NOT NULL, name varchar(100), state boolean NOT NULL DEFAULT 0, CONSTRAINT Idx_snapshot_mute_group_obj_snapshot UNIQUE ( obj_id, snapshot_id ), FOREIGN KEY ( obj_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO snapshot_mute_group VALUES(128,-1,'MuteGp:0',0);
INSERT INTO snapshot_mute_group VALUES(129,-1,'MuteGp:1',0);
INSERT INTO snapshot_mute_group VALUES(130,-1,'MuteGp:2',0);
INSERT INTO snapshot_mute_group VALUES(131,-1,'MuteGp:3',0);
INSERT INTO snapshot_mute_group VALUES(132,-1,'MuteGp:4',0);
INSERT INTO snapshot_mute_group VALUES(133,-1,'MuteGp:5',0);
INSERT INTO snapshot_mute_group VALUES(134,-1,'MuteGp:6',0);
INSERT INTO snapshot_mute_group VALUES(135,-1,'MuteGp:7',0);
CREATE TABLE IF NOT EXISTS "snapshot" ( id integer NOT NULL PRIMARY KEY, ext_id integer DEFAULT null, number integer NOT NULL, name text, note text, info text, tempo double NOT NULL DEFAULT 120, sync_tempo boolean DEFAULT 0, CONSTRAINT Idx_snapshot_number UNIQUE ( number ), CONSTRAINT Idx_snapshot_ext_id UNIQUE ( ext_id ), CHECK ( ext_id is null or (ext_id >= 0 and ext_id <= 2047) ) );
INSERT INTO snapshot VALUES(-2,NULL,-2,'Backup','','',120.0,0);
INSERT INTO snapshot VALUES(-1,NULL,-1,'Active','','',120.0,0);
CREATE TABLE IF NOT EXISTS "mixer_settings" ( bus_mode integer NOT NULL, mixer_channel_count integer NOT NULL, delay_group_scheme integer NOT NULL, use_plgs_delay_comp boolean NOT NULL, lock_plug boolean NOT NULL, lock_route boolean NOT NULL, lock_surface boolean NOT NULL, lock_password boolean NOT NULL, lock_snapshots boolean NOT NULL, lock_remote boolean NOT NULL, lock_inventory boolean NOT NULL, load_session_opt integer NOT NULL, load_fullscreen boolean NOT NULL, load_separate boolean NOT NULL, sample_rate_preference integer NOT NULL, user_sample_rate integer NOT NULL, native_buffer_size integer NOT NULL, tss_buffer_mode integer NOT NULL, driver_buffer_mode integer NOT NULL, recovery_type integer NOT NULL, aux_busses_count integer NOT NULL, autosave_interval integer NOT NULL, mtx_busses_count integer NOT NULL, autosave_type integer NOT NULL, gantry_channels integer NOT NULL, daw_channels integer NOT NULL, solo_mode integer NOT NULL, mute_mode integer NOT NULL, cue_alt_mode integer NOT NULL, cue_alt_track_type integer NOT NULL, cue_alt_track_index integer NOT NULL, save_thread_resolution integer NOT NULL, FOREIGN KEY ( delay_group_scheme ) REFERENCES mixer_settings_delay_group_scheme( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( bus_mode ) REFERENCES mixer_settings_bus_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( aux_busses_count ) REFERENCES mixer_settings_aux_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( mtx_busses_count ) REFERENCES mixer_settings_mtx_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( mixer_channel_count ) REFERENCES mixer_settings_channels( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( recovery_type ) REFERENCES recovery_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( load_session_opt ) REFERENCES mixer_settings_load_session_opt( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( autosave_type ) REFERENCES autosave_types( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( user_sample_rate ) REFERENCES sample_rates( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( solo_mode ) REFERENCES solo_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( sample_rate_preference ) REFERENCES sr_preference( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( mute_mode ) REFERENCES mute_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( cue_alt_mode ) REFERENCES cue_alternate_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, FOREIGN KEY ( cue_alt_track_type ) REFERENCES cluster_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE );
INSERT INTO mixer_settings VALUES(0,32,0,1,0,0,0,0,0,1,0,0,0,0,-1,48000,0,0,-1,0,8,-1,0,-1,32,32,-1,-1,0,4,0,500);
CREATE TABLE device_ownership_level_type ( id integer NOT NULL PRIMARY KEY, name varchar(100) NOT NULL );
INSERT INTO device_ownership_level_type VALUES(0,'Invalid');
INSERT INTO device_ownership_level_type VALUES(1,'None');
INSERT INTO device_ownership_level_type VALUES(2,'Permanent');
INSERT INTO device_ownership_level_type VALUES(3,'Permanent Exclusive');
INSERT INTO device_ownership_level_type VALUES(4,'Temporary');
INSERT INTO device_ownership_level_type VALUES(5,'Orphan');
INSERT INTO device_ownership_level_type VALUES(6,'Orphan Exclusive');
INSERT INTO device_ownership_level_type VALUES(7,'About To Be None');
INSERT INTO device_ownership_level_type VALUES(8,'By Reflasher');
INSERT INTO device_ownership_level_type VALUES(9,'By Other Network');
CREATE TABLE IF NOT EXISTS "device" ( id integer NOT NULL PRIMARY KEY, device_gender integer NOT NULL, mac bigint NOT NULL, io_bank integer NOT NULL, assign integer, version text, description text NOT NULL, in_channel_count integer NOT NULL, out_channel_count integer NOT NULL, max_in_channel_count integer NOT NULL, max_out_channel_count integer NOT NULL, owner_uuid text NOT NULL, ownership_level integer NOT NULL, is_share_preamp boolean NOT NULL, CONSTRAINT Idx_device_gender_assign UNIQUE ( device_gender, assign, mac ), CONSTRAINT Idx_device_mac UNIQUE ( device_gender, mac ), FOREIGN KEY ( device_gender ) REFERENCES device_gender( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( io_bank ) REFERENCES io_banks( id ) ON DELETE CASCADE ON UPDATE CASCADE, FOREIGN KEY ( ownership_level ) REFERENCES device_ownership_level_type( id ) ON DELETE CASCADE ON UPDATE CASCADE );
CREATE INDEX `idx_recall_safe` ON `recall_safe_chainer_param` ( `track_type` );
CREATE INDEX `idx_recall_safe_routing_0` ON `recall_safe_routing` ( `src_track_type` );
CREATE INDEX `idx_recall_safe_routing_1` ON `recall_safe_routing` ( `dst_track_type` );
CREATE INDEX `idx_snapshot_hot_plugins` ON `snapshot_hot_plugins` ( `snapshot_id` );
CREATE INDEX `idx_snapshot_iom_snapshot_id` ON `snapshot_iom` ( `snapshot_id` );
CREATE INDEX `idx_snapshot_iom_iom_chunk_id` ON `snapshot_iom` ( `iom_chunk_id` );
CREATE INDEX `idx_snapshot_iom_0` ON `snapshot_iom` ( `io_bank` );
CREATE INDEX `idx_ui_settings` ON `ui_settings` ( `input_meter` );
CREATE INDEX `idx_ui_settings_0` ON `ui_settings` ( `meter_behaviour` );
CREATE INDEX `idx_ui_settings_1` ON `ui_settings` ( `meter_scales` );
CREATE INDEX `idx_ui_settings_2` ON `ui_settings` ( `output_meter_channels` );
CREATE INDEX `idx_ui_settings_3` ON `ui_settings` ( `output_meter_groups` );
CREATE INDEX `idx_ui_settings_4` ON `ui_settings` ( `output_meter_aux` );
CREATE INDEX `idx_ui_settings_5` ON `ui_settings` ( `output_meter_masters` );
CREATE INDEX `idx_ui_settings_6` ON `ui_settings` ( `display_delay_unit` );
CREATE INDEX `idx_assignable_keys` ON `assignable_keys` ( `function_id` );
CREATE INDEX `Idx_clock_source_master_0` ON `clock_source_master` ( `clock_type` );
CREATE INDEX `idx_device_channel_info_0` ON `device_channel_info` ( `channel_type` );
CREATE INDEX `idx_device_channel_info_1` ON `device_channel_info` ( `id` );
CREATE INDEX `idx_device_iobox` ON `device_iobox` ( `emulation_mode` );
CREATE INDEX `idx_hot_snapshots` ON `hot_snapshots` ( `snapshot_id` );
CREATE INDEX `idx_main_daw` ON `main_daw` ( `daw_id` );
CREATE INDEX `idx_plugin_sidechain` ON `plug_sidechain` ( `plug_id` );
CREATE INDEX `idx_routes` ON `routes` ( `src_asgn_type` );
CREATE INDEX `idx_routes_0` ON `routes` ( `dst_asgn_type` );
CREATE INDEX `idx_scope_chainer` ON `scope_chainer_param` ( `track_type` );
CREATE INDEX `idx_scope_chainer_param` ON `scope_chainer_param` ( `snapshot_id` );
CREATE INDEX `idx_scope_routing` ON `scope_routing` ( `snapshot_id` );
CREATE INDEX `idx_scope_routing_0` ON `scope_routing` ( `src_track_type` );
CREATE INDEX `idx_scope_routing_1` ON `scope_routing` ( `dst_track_type` );
CREATE INDEX `idx_scene_plugin` ON `snapshot_plugin` ( `plug_id` );
CREATE INDEX `idx_scene_plugin_2` ON `snapshot_plugin` ( `preset_id` );
CREATE INDEX `idx_snapshot_plugin` ON `snapshot_plugin` ( `snapshot_id` );
CREATE INDEX `idx_snapshot_plugin_0` ON `snapshot_plugin` ( `setup_type_id` );
CREATE INDEX `idx_hot_plug` ON `hot_plug` ( `plug_id` );
CREATE INDEX idx_recall_safe_mixer_param ON recall_safe_mixer_param ( param_type );
CREATE INDEX idx_scope_param_type ON scope_mixer_param ( param_type );
CREATE INDEX idx_scope_param_type_param ON scope_mixer_param ( snapshot_id );
CREATE INDEX idx_iom_chunks__ref_count       ON iom_chunks(ref_count);
CREATE INDEX idx_plugin_preset__ref_count    ON plugin_preset(ref_count);
CREATE INDEX Idx_recall_safe_routing_2 ON recall_safe_routing ( factory_route );
CREATE INDEX Idx_object_type ON object ( obj_type );
CREATE INDEX Idx_snapshot_assignment_snapshot ON snapshot_assignment ( snapshot_id );
CREATE INDEX idx_plug ON plug ( chainer_id );
CREATE INDEX idx_snapshot_chainer_id ON snapshot_chainer ( chainer_id );
CREATE INDEX idx_snapshot_chainer_snapshot_id ON snapshot_chainer ( snapshot_id );
CREATE INDEX idx_device ON device ( device_gender );
CREATE INDEX idx_device_0 ON device ( io_bank );
CREATE INDEX Idx_snapshot_plugin_snapshot_and_plug ON snapshot_plugin ( snapshot_id, plug_id );
CREATE VIEW view_daw AS SELECT device.id AS id, device.assign AS assign, device.mac AS mac, device.io_bank AS io_bank, device.version AS version, device.description AS description, device.in_channel_count AS in_channel_count, device.out_channel_count AS out_channel_count, device.max_in_channel_count AS max_in_channel_count, device.max_out_channel_count AS max_out_channel_count, device_daw.hostname AS hostname FROM    device, device_daw WHERE device.device_gender == 1 AND device.id == device_daw.id;
CREATE VIEW view_iobox AS SELECT device.id AS id, device.assign AS assign, device.mac AS mac, device.io_bank AS io_bank, device.version AS version, device.description AS description, device.in_channel_count AS in_channel_count, device.out_channel_count AS out_channel_count, device.max_in_channel_count AS max_in_channel_count, device.max_out_channel_count AS max_out_channel_count, device_iobox.boot_version AS boot_version, device_iobox.device_id AS device_id, device_iobox.vendor_id AS vendor_id, device_iobox.emulation_mode AS emulation_mode, device_iobox.midi_capable AS midi_capable, device_iobox.assigned_to_midi AS assigned_to_midi FROM    device, device_iobox WHERE device.device_gender == 0 AND device.id == device_iobox.id;
CREATE VIEW view_tss AS SELECT device.id AS id, device.assign AS assign, device.mac AS mac, device.version AS version, device.description AS description, device.in_channel_count AS in_channel_count, device.out_channel_count AS out_channel_count, device.max_in_channel_count AS max_in_channel_count, device.max_out_channel_count AS max_out_channel_count FROM    device WHERE device.device_gender IN (SELECT id FROM device_gender WHERE name='TSS');
CREATE TRIGGER delete_snapshot_plugin_trigger AFTER DELETE ON snapshot_plugin
BEGIN
   UPDATE plugin_preset SET ref_count =  ref_count - 1 WHERE id = old.preset_id;
   DELETE FROM plugin_preset WHERE ref_count = 0 AND id = old.preset_id;
END;
CREATE TRIGGER delete_snapshot_iom_trigger AFTER DELETE ON snapshot_iom
BEGIN
   UPDATE iom_chunks SET ref_count =  ref_count - 1 WHERE id = old.iom_chunk_id;
   DELETE FROM iom_chunks WHERE ref_count = 0 AND id = old.iom_chunk_id;
END;
CREATE TRIGGER insert_snapshot_plugin_trigger AFTER INSERT ON snapshot_plugin
BEGIN
   UPDATE plugin_preset SET ref_count =  ref_count + 1 WHERE id = new.preset_id;
END;
CREATE TRIGGER insert_snapshot_iom_trigger AFTER INSERT ON snapshot_iom
BEGIN
   UPDATE iom_chunks SET ref_count =  ref_count + 1 WHERE id = new.iom_chunk_id;
END;
CREATE TRIGGER update_snapshot_plugin_trigger AFTER UPDATE OF preset_id ON snapshot_plugin
BEGIN
    UPDATE plugin_preset SET ref_count =  ref_count + 1 WHERE id = new.preset_id;
    UPDATE plugin_preset SET ref_count =  ref_count - 1 WHERE id = old.preset_id;
    DELETE FROM plugin_preset WHERE ref_count = 0 AND id = old.preset_id;
END;
CREATE TRIGGER update_snapshot_iom_trigger AFTER UPDATE OF iom_chunk_id ON snapshot_iom
BEGIN
	UPDATE iom_chunks SET ref_count =  ref_count + 1 WHERE id = new.iom_chunk_id;
	UPDATE iom_chunks SET ref_count =  ref_count - 1 WHERE id = old.iom_chunk_id;
	DELETE FROM iom_chunks WHERE ref_count = 0 AND id = old.iom_chunk_id;
END;

-- What the show adds to the empty session. The triggers above keep the
-- reference counts of plugin_preset and iom_chunks as rows come and go.

-- Stage: an I/O box, a recording workstation and five servers (assigned
-- 0 to 3 and a spare).
INSERT INTO device VALUES(1,0,158329674399761,0,5,'1.6.2','Stage box',32,32,64,64,'',2,0);
INSERT INTO device VALUES(2,1,158329674399762,0,0,'14.1','Recorder',64,64,128,128,'',1,0);
INSERT INTO device VALUES(3,3,158329674399763,1,0,'3.0.7','Server 0',64,64,64,64,'{6a1f}',3,0);
INSERT INTO device VALUES(4,3,158329674399764,1,1,'3.0.7','Server 1',64,64,64,64,'{6a1f}',3,0);
INSERT INTO device VALUES(5,3,158329674399765,1,2,'3.0.7','Server 2',64,64,64,64,'{6a1f}',2,0);
INSERT INTO device VALUES(6,3,158329674399766,1,3,'3.0.7','Server 3',64,64,64,64,'',2,1);
INSERT INTO device VALUES(7,3,158329674399767,1,NULL,'3.0.7','Server spare',64,64,64,64,'',1,0);
INSERT INTO device_iobox VALUES(1,'1.2',7,1,1,1,0);
INSERT INTO device_daw VALUES(2,'recorder.local');
INSERT INTO device_channel_info VALUES(1,0,0,'Mic','Dyn','Kick',0,0,0,1);
INSERT INTO device_channel_info VALUES(1,0,1,'Mic','Cond','Vox',1,0,0,1);
INSERT INTO device_channel_info VALUES(1,1,0,'Line','','Wedge 1',0,0,0,0);
INSERT INTO device_channel_info VALUES(5,0,0,'Net','','Server 2 in 1',0,0,0,0);
INSERT INTO device_name VALUES(158329674399761,0,'stage-box','Stage box');
INSERT INTO main_daw VALUES(0,2);

-- Channels: names on the console and in the live state.
UPDATE object SET name='Kick' WHERE id=0;
UPDATE object SET name='Vox' WHERE id=1;
UPDATE object SET name='Main L/R' WHERE id=64;
UPDATE object SET name='Drums' WHERE id=80;
UPDATE object SET name='Vocals' WHERE id=81;
UPDATE snapshot_chainer SET name='Kick', preset_name='Kick' WHERE chainer_id=0 AND snapshot_id=-1;
UPDATE snapshot_chainer SET name='Vox', preset_name='Vox verse' WHERE chainer_id=1 AND snapshot_id=-1;
UPDATE snapshot_chainer SET name='Main L/R' WHERE chainer_id=64 AND snapshot_id=-1;
UPDATE latency_group SET is_active=1, delay=2.5, delay_units_type=1 WHERE obj_id=140;

-- Plug-in presets (the hash is the SHA3-256 of the text) and the console's
-- own channel presets for the two named channels.
INSERT INTO plugin_preset VALUES(100,'de8e57bd488c230fe3f7ee1f24e45dadf82d7f6d3eab7ceaf7c37237f915e84d',0,replace('<PresetChunkXMLTree version="2"><Preset Name="Kick" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCTC</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Kick"><Parameters Type="RealWorld">-3 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters><PluginSpecificXMLData><selected_slot index="-1"></selected_slot></PluginSpecificXMLData></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
INSERT INTO plugin_preset VALUES(101,'34de4a823011da257f6015c9e758502fde863c95331a68dcbed8ed867e218be5',0,replace('<PresetChunkXMLTree version="2"><Preset Name="Vox verse" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCTC</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Vox verse"><Parameters Type="RealWorld">-6 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters><PluginSpecificXMLData><selected_slot index="-1"></selected_slot></PluginSpecificXMLData></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
INSERT INTO plugin_preset VALUES(102,'e1a9d1adb744b4273679bafbd3e1ba4e88a87057f112f453fd09521bf9b078bf',0,replace('<PresetChunkXMLTree version="2"><Preset Name="Vox chorus" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCTC</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Vox chorus"><Parameters Type="RealWorld">-2 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters><PluginSpecificXMLData><selected_slot index="-1"></selected_slot></PluginSpecificXMLData></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
INSERT INTO plugin_preset VALUES(103,'4e6ae39ca6008f5de482543b4c46d4c4458a42fc6eabb5da3db3a0cb35564b65',0,replace('<PresetChunkXMLTree version="2"><Preset Name="Vox outro" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCTC</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Vox outro"><Parameters Type="RealWorld">-20 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters><PluginSpecificXMLData><selected_slot index="-1"></selected_slot></PluginSpecificXMLData></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));
INSERT INTO plugin_preset VALUES(110,'d5e40e006cbd4e4b0d9d135e3bcacd293dfe859143ceb7884901403d09ea21cd',0,'<PresetChunkXMLTree version="2"><Preset Name="Kick tight" GenericType="EQ10"><PresetHeader><PluginName>Q10</PluginName><PluginSubComp>EQ10</PluginSubComp><PluginVersion>12.0.3</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>false</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Kick tight"><Parameters Type="RealWorld">1 0 80 -4.5 1 250 -3 * *</Parameters></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 0 80 0 1 250 0 * *</Parameters></PresetData></Preset></PresetChunkXMLTree>');
INSERT INTO plugin_preset VALUES(111,'b01c39e4250bca10a2fe4474b970948abd86818868e622bd9195ebf4e448f569',0,'<PresetChunkXMLTree version="2"><Preset Name="Kick boom" GenericType="EQ10"><PresetHeader><PluginName>Q10</PluginName><PluginSubComp>EQ10</PluginSubComp><PluginVersion>12.0.3</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>false</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Kick boom"><Parameters Type="RealWorld">1 0 60 2 1 250 -1 * *</Parameters></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 0 80 0 1 250 0 * *</Parameters></PresetData></Preset></PresetChunkXMLTree>');
INSERT INTO plugin_preset VALUES(112,'7cc0ab37d99ff0863c52f32426d9264787b1829d1d782aab5c8d604d810a5ad4',0,'<PresetChunkXMLTree version="2"><Preset Name="Vox air" GenericType="EQ6"><PresetHeader><PluginName>Q6</PluginName><PluginSubComp>EQ6</PluginSubComp><PluginVersion>12.0.3</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>false</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Vox air"><Parameters Type="RealWorld">1 1 120 -2 1 9000 3.5</Parameters></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">1 1 120 0 1 9000 0</Parameters></PresetData></Preset></PresetChunkXMLTree>');
INSERT INTO plugin_preset VALUES(113,'06ec2a474604e7a6e8bfcb9461742c9b83bfc2dafd845b5a2e92ba0dda855a8c',0,'<PresetChunkXMLTree version="2"><Preset Name="Vox level" GenericType="CMP1"><PresetHeader><PluginName>C1</PluginName><PluginSubComp>CMP1</PluginSubComp><PluginVersion>12.0.3</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>false</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Vox level"><Parameters Type="RealWorld">1 -18 3.2 12 140 1</Parameters></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">1 -18 3.2 12 140 0</Parameters></PresetData></Preset></PresetChunkXMLTree>');
INSERT INTO plugin_preset VALUES(114,'4ac62a081b6b44cb3817669a6edaf6402d5dd8e0d0103ca6fa793ba5382f0848',0,'<PresetChunkXMLTree version="2"><Preset Name="Vox squash" GenericType="CMP1"><PresetHeader><PluginName>C1</PluginName><PluginSubComp>CMP1</PluginSubComp><PluginVersion>12.0.3</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>false</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Vox squash"><Parameters Type="RealWorld">1 -24 6 5 90 1</Parameters></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">1 -18 3.2 12 140 0</Parameters></PresetData></Preset></PresetChunkXMLTree>');
INSERT INTO user_presets VALUES(1,'Vox strip',replace('<PresetChunkXMLTree version="2"><Preset Name="Vox verse" GenericType="MCAT"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCTC</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup="SETUP_A" SetupName="Vox verse"><Parameters Type="RealWorld">-6 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters><PluginSpecificXMLData><selected_slot index="-1"></selected_slot></PluginSpecificXMLData></PresetData><PresetData Setup="SETUP_B"><Parameters Type="RealWorld">0 * * 0 * * 0 0 0 0\n0 0 0 0 0 * 0 0 0\n* * * * * * * * *\n* * * * * * * * 0\n0 0 0 * * * 0 * *\n* * * * 0 * * * *\n* * * * 0 * 0 * *\n0 0 * * * * * * *\n* * 0 0 * * * * *\n* * * * * * * * *\n* * * * * * * 0 *\n* * * * * 1 0 * *\n0 * * * * * * * *\n* * * * * * * * *\n* * 0 * * * * * *\n* * * * * * * * *\n* * * * *</Parameters></PresetData></Preset></PresetChunkXMLTree>','\n',char(10)));

-- Plug-ins: an EQ on Kick, an EQ and a compressor keyed from Kick on Vox; the
-- compressor is hot plug-in 1.
INSERT INTO plug VALUES(200,0,0,'Q10',1363497521,0,0,0,-1,'Korvo',0,'FALSE');
INSERT INTO plug VALUES(201,1,0,'Q6',1363497526,0,0,0,-1,'Korvo',0,'FALSE');
INSERT INTO plug VALUES(202,1,1,'C1',1127101233,0,1,1,1,'Korvo',0,'FALSE');
INSERT INTO plug_sidechain VALUES(1,202,0,0,0,0,-1,-1,0,-1);
INSERT INTO hot_plug VALUES(1,202);

-- Live state (snapshot -1) and the backup the console keeps (-2) of what
-- was added: channel presets and a state per plug-in and setup.
UPDATE snapshot_plugin SET preset_id=100 WHERE plug_id=0 AND snapshot_id=-1;
UPDATE snapshot_plugin SET preset_id=101 WHERE plug_id=1 AND snapshot_id=-1;
INSERT INTO snapshot_plugin (plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute)
  SELECT p.plug_id, p.preset_id, s.id, p.setup_type_id, 0, 0
  FROM (SELECT 200 AS plug_id, 110 AS preset_id, 0 AS setup_type_id UNION ALL SELECT 200, 110, 1
        UNION ALL SELECT 201, 112, 0 UNION ALL SELECT 201, 112, 1
        UNION ALL SELECT 202, 113, 0 UNION ALL SELECT 202, 113, 1) AS p,
       (SELECT -2 AS id UNION ALL SELECT -1) AS s;

-- The stage box's I/O module settings, one chunk per setting in use.
INSERT INTO iom_chunks VALUES(1,0,7,1,'0A0B0C0D1E1F202122232425262728292A2B2C2D2E2F30');
INSERT INTO iom_chunks VALUES(2,0,7,1,'0A0B0C0D1E1F202122232425262728292A2B2C2D2E2F3F');
UPDATE snapshot_iom SET iom_chunk_id=1 WHERE snapshot_id IN (-2,-1) AND io_bank=0 AND io_slot=0;

-- Snapshots. Each stores the whole console state: a copy of the live state,
-- then what differs in it.
INSERT INTO snapshot VALUES(1,NULL,1,'Verse','band in','',96.5,1);
INSERT INTO snapshot VALUES(2,NULL,2,'Chorus','','',128.0,0);
INSERT INTO snapshot VALUES(3,NULL,3,'Outro','fade','',120.0,1);
INSERT INTO snapshot_chainer (chainer_id, snapshot_id, name, preset_name)
  SELECT c.chainer_id, s.id, c.name, c.preset_name FROM snapshot_chainer AS c, snapshot AS s
  WHERE c.snapshot_id=-1 AND s.id>0 ORDER BY s.id, c.id;
INSERT INTO snapshot_plugin (plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute, docked, fw_posx, fw_posy, fw_always_on_top)
  SELECT plug_id, preset_id, s.id, setup_type_id, bypass, mute, docked, fw_posx, fw_posy, fw_always_on_top
  FROM snapshot_plugin, snapshot AS s WHERE snapshot_id=-1 AND s.id>0 ORDER BY s.id, snapshot_plugin.id;
INSERT INTO snapshot_iom (snapshot_id, iom_chunk_id, io_bank, io_slot)
  SELECT s.id, iom_chunk_id, io_bank, io_slot FROM snapshot_iom, snapshot AS s
  WHERE snapshot_id=-1 AND s.id>0 ORDER BY s.id, snapshot_iom.id;
INSERT INTO snapshot_mute_group SELECT g.obj_id, s.id, g.name, g.state FROM snapshot_mute_group AS g, snapshot AS s
  WHERE g.snapshot_id=-1 AND s.id>0 ORDER BY s.id, g.obj_id;
INSERT INTO snapshot_hot_plugins (snapshot_id, hp_1_plug_id, hp_2_plug_id, hp_3_plug_id, hp_4_plug_id, hp_5_plug_id,
    hp_6_plug_id, hp_7_plug_id, hp_8_plug_id, hp_9_plug_id, hp_10_plug_id, hp_11_plug_id, hp_12_plug_id)
  SELECT s.id, 202, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 FROM snapshot AS s WHERE s.id>0;
UPDATE snapshot_plugin SET preset_id=102 WHERE plug_id=1 AND snapshot_id=2;
UPDATE snapshot_plugin SET preset_id=103 WHERE plug_id=1 AND snapshot_id=3;
UPDATE snapshot_plugin SET preset_id=111 WHERE plug_id=200 AND snapshot_id=2 AND setup_type_id=0;
UPDATE snapshot_plugin SET preset_id=114 WHERE plug_id=202 AND snapshot_id=2;
UPDATE snapshot_plugin SET bypass=1 WHERE plug_id=201 AND snapshot_id=3;
UPDATE snapshot_iom SET iom_chunk_id=2 WHERE snapshot_id=2 AND io_bank=0 AND io_slot=0;
UPDATE snapshot_chainer SET preset_name='Vox chorus' WHERE chainer_id=1 AND snapshot_id=2;
UPDATE snapshot_chainer SET preset_name='Vox outro' WHERE chainer_id=1 AND snapshot_id=3;
UPDATE snapshot_mute_group SET state=1 WHERE obj_id=128 AND snapshot_id=3;
UPDATE hot_snapshots SET snapshot_id=1 WHERE id=0;
UPDATE hot_snapshots SET snapshot_id=2 WHERE id=1;
DELETE FROM recalled_snapshot;
INSERT INTO recalled_snapshot VALUES(2);

-- Routing: Kick and Vox to Main L/R, Kick keys the Vox compressor.
INSERT INTO routes VALUES(1,0,0,-1,0,0,-1,-1,11,0,0,-1,0,-1,0,6);
INSERT INTO routes VALUES(2,0,0,-1,0,0,-1,-1,11,0,0,-1,1,-1,0,6);
INSERT INTO routes VALUES(3,0,1,-1,0,0,-1,-1,11,0,0,-1,0,-1,0,6);
INSERT INTO routes VALUES(4,0,1,-1,0,0,-1,-1,11,0,0,-1,1,-1,0,6);
INSERT INTO routes VALUES(5,0,0,-1,0,0,-1,-1,0,1,2,1,0,-1,1,6);
INSERT INTO recall_safe_routing VALUES(1,0,1,11,0,0);
INSERT INTO recall_safe_routing VALUES(2,11,0,11,1,1);

-- Assignments in every snapshot: Kick to the Drums DCA, Vox to Vocals and to
-- mute group 1; in the chorus Vox joins Drums too.
INSERT INTO snapshot_assignment (snapshot_id, src_id, src_section_type, src_section_index, src_channel_index,
    src_control_id, src_asgn_type, dst_id, dst_section_type, dst_section_index, dst_channel_index,
    dst_control_id, dst_asgn_type, status)
  SELECT s.id, a.src, -1, -1, -1, -1, -1, a.dst, 0, -1, -1, -1, 2, 2
  FROM snapshot AS s, (SELECT 0 AS src, 80 AS dst UNION ALL SELECT 1, 81 UNION ALL SELECT 1, 128) AS a
  ORDER BY s.id, a.src, a.dst;
INSERT INTO snapshot_assignment (snapshot_id, src_id, src_section_type, src_section_index, src_channel_index,
    src_control_id, src_asgn_type, dst_id, dst_section_type, dst_section_index, dst_channel_index,
    dst_control_id, dst_asgn_type, status) VALUES(2, 1, -1, -1, -1, -1, -1, 80, 0, -1, -1, -1, 2, 2);

-- Recall safe and recall scope: the external inserts (section 8) and their
-- side chains (18) are safe; every snapshot recalls Vox's dynamics only.
INSERT INTO recall_safe_chainer_param VALUES(1,-1,-1,8,-1,-1,-1);
INSERT INTO recall_safe_chainer_param VALUES(2,-1,-1,18,-1,-1,-1);
INSERT INTO recall_safe_chainer_param VALUES(3,0,0,2,-1,-1,-1);
INSERT INTO recall_safe_mixer_param VALUES(1,3);
INSERT INTO scope_chainer_param (id, snapshot_id, track_type, track_type_index, section_type, section_index, channel_index, control_id)
  SELECT NULL, s.id, p.t, p.i, p.section, -1, -1, -1 FROM snapshot AS s,
    (SELECT -1 AS t, -1 AS i, 8 AS section UNION ALL SELECT -1, -1, 18 UNION ALL SELECT 0, 1, 4) AS p
  WHERE s.id>0 ORDER BY s.id, p.section;
INSERT INTO scope_mixer_param (id, snapshot_id, param_type) SELECT NULL, id, 3 FROM snapshot WHERE id>0;
INSERT INTO scope_routing (snapshot_id, src_track_type, src_track_type_index, dst_track_type, dst_track_type_index)
  SELECT id, 0, 1, 11, 0 FROM snapshot WHERE id>0;
COMMIT;
