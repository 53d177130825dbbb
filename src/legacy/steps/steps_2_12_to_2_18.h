// Schema steps 2.12 <-> 2.13 <-> 2.14 <-> 2.15 <-> 2.16 and 2.17 <-> 2.18.
// (2.16 <-> 2.17 moves the talk-back routing and lives in talkback/.)
#pragma once

#include "legacy/conversion_context.h"

namespace gimbal {

// Each Downgrade returns the schema to the form its matching Upgrade started from. The 2.16 and
// 2.18 downgrades also remove or move the rows that depend on what they take away.
void Upgrade_2_12_to_2_13(ConversionContext& context);
void Downgrade_2_13_to_2_12(ConversionContext& context);
void Upgrade_2_13_to_2_14(ConversionContext& context);
void Downgrade_2_14_to_2_13(ConversionContext& context);
void Upgrade_2_14_to_2_15(ConversionContext& context);
void Downgrade_2_15_to_2_14(ConversionContext& context);
void Upgrade_2_15_to_2_16(ConversionContext& context);
void Downgrade_2_16_to_2_15(ConversionContext& context);
void Upgrade_2_17_to_2_18(ConversionContext& context);
void Downgrade_2_18_to_2_17(ConversionContext& context);

}  // namespace gimbal
