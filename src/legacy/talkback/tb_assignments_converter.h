// Converters of the talk-back routing between schemas 2.16 and 2.17. In 2.16
// a talk-back chainer's routing is ordinary assignments inside the stored
// routes texts; in 2.17 it is a TB preset (one state per destination) in
// global_plugin_specific_data, and the routes texts hold no talk-back
// assignment.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "legacy/conversion_context.h"
#include "legacy/steps/stored_assignments.h"

namespace gimbal {

struct InternalRoutesRow {
  int32_t id = -1;
  std::string hash;
  std::string routes;
};

// A routes row with its elements as stored (markers left in place), and
// those of them that neither come from nor go to a talk-back chainer.
struct FilteredRoutesRow : InternalRoutesRow {
  explicit FilteredRoutesRow(const InternalRoutesRow& row);

  mixer_session::WSAssignmentList all;
  mixer_session::WSAssignmentList kept;
};

class ITBAssignmentsConverter {
 public:
  virtual ~ITBAssignmentsConverter() = default;
  // Runs once; failures are exceptions.
  virtual void Convert() = 0;
};

// 2.16 -> 2.17: the receivers of talk-back assignments become the states of
// the TB preset, and talk-back assignments leave the given routes rows.
class WCTBAssignmentsBackwardConverter : public ITBAssignmentsConverter {
 public:
  WCTBAssignmentsBackwardConverter(std::vector<FilteredRoutesRow> rows,
                                   ConversionContext& context);
  void Convert() override;

 private:
  void CollectParameterIds();
  void EditAndStorePreset();
  void DetachTBChainer();
  void StripTBAssignments();

  std::vector<FilteredRoutesRow> rows_;
  ConversionContext* context_;
  int32_t tb_chainer_id_ = -1;
  int32_t tb_routes_id_ = -1;
  std::string preset_;
  std::set<int32_t> parameter_ids_;
};

// 2.17 -> 2.16: the TB preset goes into the talk-back chainer's chain preset
// and its "on" states become talk-back assignments of the receiving channels.
class WCTBAssignmentsForwardConverter : public ITBAssignmentsConverter {
 public:
  explicit WCTBAssignmentsForwardConverter(ConversionContext& context) : context_(&context) {}
  void Convert() override;

 private:
  void WrapIntoChainPreset(const std::string& tb_text);
  void RebuildChannelAssignments(const std::string& tb_text);

  ConversionContext* context_;
};

// Sorts incoming assignments by the six values of their source end.
void SortIncomingAssignments(mixer_session::WSAssignmentList& incoming);

void Upgrade_2_16_to_2_17(ConversionContext& context);
void Downgrade_2_17_to_2_16(ConversionContext& context);

}  // namespace gimbal
