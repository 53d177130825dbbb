// Rack database format 1.0 -> 1.5, one script per minor version step. Each
// runs as one SQL text on the working copy. Only the 1.2 -> 1.3 script
// records a version; the copy is read without a version check afterwards.
#include "rack_import/upgrade_1_x/upgrade_scripts.h"

namespace TCPRD9i {

namespace {

// 1.0 -> 1.1: the automixer gains its position and state columns, its
// presets and its per-snapshot state, with reference counting.
const char* const kUpgrade_1_0__1_1 = R"SQL(
ALTER TABLE `quorra` ADD `number` INT NOT NULL DEFAULT -1;
ALTER TABLE `quorra` ADD `active` BOOL;
ALTER TABLE `quorra` ADD `recall_safe` BOOL NOT NULL DEFAULT 'false';
ALTER TABLE `quorra` ADD `meter_value` INT;
CREATE TABLE `quorra_plugin_preset` (
	`id` INT NOT NULL,
	`hash` VARCHAR( 32 ) NOT NULL,
	`ref_count` INT NOT NULL DEFAULT 0,
	`preset` TEXT,
	CONSTRAINT `Pk_quorra_plugin_preset` PRIMARY KEY ( `id` ),
	CONSTRAINT `Idx_quorra_plugin_preset_hash` UNIQUE ( `hash` )
);
CREATE INDEX `Idx_quorra_plugin_preset_ref_count` ON `quorra_plugin_preset` ( `ref_count` );
CREATE TABLE `snapshot_quorra_plugin` (
	`id` INT NOT NULL,
	`snapshot_id` INT NOT NULL,
	`bypass` BOOL NOT NULL,
	`mute` BOOL NOT NULL,
	`preset_id` INT NOT NULL,
	`setup_type_id` INT NOT NULL,
	CONSTRAINT `Pk_snapshot_quorra_plugin` PRIMARY KEY ( `id` ),
	FOREIGN KEY ( `snapshot_id` ) REFERENCES `snapshot`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `preset_id` ) REFERENCES `quorra_plugin_preset`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE,
	FOREIGN KEY ( `setup_type_id` ) REFERENCES `setup_type`( `id` ) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE TRIGGER `insert_snapshot_quorra_plugin_trigger` AFTER INSERT ON `snapshot_quorra_plugin`
BEGIN
	UPDATE `quorra_plugin_preset` SET `ref_count` = `ref_count` + 1 WHERE `id` = new.`preset_id`;
END;
CREATE TRIGGER `update_snapshot_quorra_plugin_trigger` AFTER UPDATE ON `snapshot_quorra_plugin`
BEGIN
	UPDATE `quorra_plugin_preset` SET `ref_count` = `ref_count` + 1 WHERE `id` = new.`preset_id`;
	UPDATE `quorra_plugin_preset` SET `ref_count` = `ref_count` - 1 WHERE `id` = old.`preset_id`;
	DELETE FROM `quorra_plugin_preset` WHERE `ref_count` = 0;
END;
CREATE TRIGGER `delete_snapshot_quorra_plugin_trigger` AFTER DELETE ON `snapshot_quorra_plugin`
BEGIN
	UPDATE `quorra_plugin_preset` SET `ref_count` = `ref_count` - 1 WHERE `id` = old.`preset_id`;
	DELETE FROM `quorra_plugin_preset` WHERE `ref_count` = 0;
END;
)SQL";

// 1.1 -> 1.2: vendor names, side-chain width.
const char* const kUpgrade_1_1__1_2 = R"SQL(
ALTER TABLE `plug` ADD `vendor_name` text DEFAULT '';
ALTER TABLE `vantor` ADD `vendor_name` text DEFAULT '';
ALTER TABLE `rack` ADD `side_chain_type` integer DEFAULT -1;
)SQL";

// 1.2 -> 1.3: floating plug-in windows, rack stems, hot plug-ins.
const char* const kUpgrade_1_2__1_3 = R"SQL(
ALTER TABLE `plug` ADD `docked` boolean NOT NULL DEFAULT 1;
ALTER TABLE `plug` ADD `left` integer;
ALTER TABLE `plug` ADD `top` integer;
ALTER TABLE `plug` ADD `width` integer;
ALTER TABLE `plug` ADD `height` integer;
ALTER TABLE `rack` ADD `num_inputs` integer NOT NULL DEFAULT 0;
ALTER TABLE `rack` ADD `num_outputs` integer NOT NULL DEFAULT 0;
ALTER TABLE `rack` ADD `input_stem_format` integer NOT NULL DEFAULT 0;
ALTER TABLE `rack` ADD `output_stem_format` integer NOT NULL DEFAULT 0;
ALTER TABLE `snapshot_plugin` ADD `hot_plugin` integer NOT NULL DEFAULT -1;
CREATE TRIGGER `update_snapshot_hot_plugin_trigger` AFTER UPDATE ON `plug`
BEGIN
	UPDATE snapshot_plugin SET hot_plugin = new.hot_plugin WHERE snapshot_id = -1 AND plug_id = new.id;
END;
CREATE TABLE `hot_plugin_panel_info` (
	`panel_status` integer NOT NULL DEFAULT 0,
	`panel_orientation` integer NOT NULL DEFAULT 0,
	`panel_x_position` integer NOT NULL DEFAULT 0,
	`panel_y_position` integer NOT NULL DEFAULT 0
);
INSERT INTO `hot_plugin_panel_info` VALUES ( 0, 0, 0, 0 );
UPDATE info SET format_version_minor = 3;
)SQL";

// 1.3 -> 1.4: the live snapshot follows a plug's hot plug-in number only
// when that number changed.
const char* const kUpgrade_1_3__1_4 = R"SQL(
DROP TRIGGER IF EXISTS update_snapshot_hot_plugin_trigger;
CREATE TRIGGER `update_snapshot_hot_plugin_trigger` AFTER UPDATE ON `plug`
BEGIN
	UPDATE snapshot_plugin SET hot_plugin = new.hot_plugin WHERE snapshot_id = -1 AND plug_id = new.id AND old.hot_plugin <> new.hot_plugin;
END;
)SQL";

// 1.4 -> 1.5: snapshot tempo.
const char* const kUpgrade_1_4__1_5 = R"SQL(
ALTER TABLE `snapshot` ADD `tempo` integer NOT NULL DEFAULT -1;
)SQL";

// Indexed by the minor version a script starts from: entry 0 is 1.0 to 1.1 and entry 4 is 1.4 to
// 1.5. The order matters beyond the indexes. The 1.3 to 1.4 script drops and recreates the trigger
// that the 1.2 to 1.3 script creates. That trigger writes the snapshot_plugin hot_plugin column,
// which 1.2 to 1.3 adds just before it. The quorra preset triggers of 1.0 to 1.1 raise ref_count
// for each state row that points to a preset, and delete presets whose count falls to 0.
const char* const kScripts[kRackUpgradeSteps] = {kUpgrade_1_0__1_1, kUpgrade_1_1__1_2,
                                                  kUpgrade_1_2__1_3, kUpgrade_1_3__1_4,
                                                  kUpgrade_1_4__1_5};

}  // namespace

// Maps a source minor version to its script. The upgrade stage runs every script from the source's
// minor up to kRackUpgradeSteps - 1, so a 1.2 database runs entries 2, 3 and 4, and a 1.0 database
// runs all five in order.
const char* RackUpgradeScript(int32_t from_minor) {
  // Outside 0 to 4 there is no script: -1 and 5 both give null, so a database already at 1.5 has
  // nothing to run.
  if (from_minor < 0 || from_minor >= kRackUpgradeSteps) return nullptr;
  // The index is already known to be in range, so the array read stays within its five entries.
  return kScripts[from_minor];
}

}  // namespace TCPRD9i
