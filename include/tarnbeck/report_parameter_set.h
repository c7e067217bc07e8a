// ReportParameterSet: the parameters of one page instance, keyed by the decimal text of their
// definition refs ("12", "-3"), so a set holds at most one parameter per definition. It loads them
// from the report store, adds single parameters with their definitions looked up there, and saves
// them back, all through the store's procedures.
//
// ModuleState.ReportConnection: LoadReportParameters and AddParameter put a connection there for the
// length of the call and close it on every way out, errors included; privAddParameter uses the one
// there (it fails with 3704 when there is none); SaveReportParameters opens its own.
//
// Thread rules: one thread at a time. Ownership: held by its ReportPageInstance or by the host; it
// owns its ReportParameter objects (the host may hold them too).
#ifndef TARNBECK_REPORT_PARAMETER_SET_H_
#define TARNBECK_REPORT_PARAMETER_SET_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/enumerator.h"
#include "tarnbeck/export.h"
#include "tarnbeck/keyed_collection.h"
#include "tarnbeck/report_enums.h"
#include "tarnbeck/report_parameter.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT ReportParameterSet final : public BoundObject {
 public:
  // The parameters in collection order, as they are now (an ordinary property, not the interface's
  // standard enumerator).
  std::shared_ptr<Enumerator> GetNewEnum() const;
  int16_t GetParameterCount() const;

  // Replaces the contents with the parameters of that page instance: first the report's definitions
  // that have no stored value (their defaults, ParameterRef 0), in definition order, then the stored
  // values in the store's order. The user context and page instance ref are stored first.
  // Errors: 3021 when a parameter's definition no longer exists; 94 for a null in a converted column;
  // 6 for a ref beyond 16 bits; the database's. On an error the set keeps what was added so far.
  void LoadReportParameters(int16_t theReportPageInstanceRef, int16_t theReportRef,
                            const std::u16string& theUserContext);
  // Adds or replaces (moving it to the end) the parameter of that definition, through privAddParameter
  // on a connection of its own in ModuleState.ReportConnection.
  void AddParameter(int16_t theParameterDefRef, bool theParameterUserDefined, const std::u16string& theParameterName,
                    const Variant& theParameterValue, const std::u16string& theParameterPrompt,
                    ReportParameterDataType theParameterDataType, int16_t theParameterRef = 0,
                    bool theParameterPublic = false);
  // The same on the connection in ModuleState.ReportConnection. The definition is read first: when it
  // does not exist (3021) the set is unchanged.
  void privAddParameter(int16_t theParameterDefRef, bool theParameterUserDefined,
                        const std::u16string& theParameterName, const Variant& theParameterValue,
                        const std::u16string& theParameterPrompt, ReportParameterDataType theParameterDataType,
                        int16_t theParameterRef = 0, bool theParameterPublic = false);
  // Empties the collection; the user context and page instance ref stay.
  void ClearReportParameters();
  // The default member: by 1-based position (a number) or key (a text).
  // Errors: 9 for a position out of range, 5 for an absent key.
  std::shared_ptr<ReportParameter> Item(const Variant& vIndex);
  // Writes every parameter (an update when it has a ParameterRef, else an insert, whose new row
  // identity the parameter then keeps) and its cross-reference row under the set's page instance.
  // Every parameter is checked before anything is written: a Null value (94), a text longer than the
  // store keeps (5), or parameters in a set that belongs to no page instance (5) write nothing.
  // Errors: those, the database's, and 6 (after the whole set is written) when a new row's identity
  // does not fit the 16-bit ParameterRef.
  void SaveReportParameters();

  // For the page instance and the render URL (C++ only).
  int16_t page_instance_ref() const { return page_instance_ref_; }
  // A page instance saved for the first time gives its new ref to a set that has none.
  void AdoptPageInstanceRef(int16_t ref);
  // The page instance's save puts back the ref the set had when that save was rolled back.
  void RestorePageInstanceRef(int16_t ref) { page_instance_ref_ = ref; }
  const std::u16string& user_context() const { return user_context_; }
  const KeyedCollection<std::shared_ptr<ReportParameter>>& parameters() const { return parameters_; }
  // Raises what SaveReportParameters would raise about the parameters' texts before writing anything
  // (94 for a Null value, 5 for a text the store cannot keep).
  void CheckStorable() const;
  // SaveReportParameters for a caller that has just run CheckStorable (the page instance's save): the
  // same writes and errors, without checking the texts again.
  void SaveCheckedReportParameters();

  const frame::MemberTable& Members() const override;

 private:
  // Errors: 5 when the set holds parameters but belongs to no page instance.
  void RequirePageInstance() const;

  KeyedCollection<std::shared_ptr<ReportParameter>> parameters_;
  std::u16string user_context_;
  int16_t page_instance_ref_ = 0;
};

}  // namespace tarnbeck

#endif  // TARNBECK_REPORT_PARAMETER_SET_H_
