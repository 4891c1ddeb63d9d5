// The identity of each exported function.
#pragma once

#include <qvl/qvlcal.h>

#include <cstdint>

namespace qvl::cal {

// The low byte is the function's index in the tables of QcalUnpackInquire. The other bits are the core's.
enum class FunctionCode : uint32_t {
  // The low byte is a position in a table, so renumbering a function or closing a gap would point
  // its code at another entry. TransformImage, 0x42808403, has low byte 0x03 and thus index 3. No
  // code here has low byte 0x0F: the indexes step from 14 for TransformResultInRegion to 16 for
  // Stream.
  Alloc = 0x40098401,
  Grid = 0x40008402,
  TransformImage = 0x42808403,
  Control = 0x40008404,
  Free = 0x400A8405,
  Inquire = 0x40088406,
  List = 0x40008407,
  Save = 0x40088408,
  Restore = 0x40098409,
  RelativeOrigin = 0x4000840A,
  TransformCoordinate = 0x4008840B,
  TransformCoordinateList = 0x4008840C,
  TransformResult = 0x4008840D,
  TransformResultInRegion = 0x4008840E,
  // Shares low byte 0x10, index 16, with StreamRestore, so both lead to the same table entry. The
  // two codes differ in the single bit 0x00010000, so only a comparison of the whole code tells
  // them apart.
  Stream = 0x40088410,
  StreamRestore = 0x40098410,  // QcalStream when it allocates a context
  Associate = 0x40C08411,
  GetCoordinateSystem = 0x40088412,
  SetCoordinateSystem = 0x40008413,
  Draw = 0x40808414,
  TransformCoordinate3dList = 0x40088415,
  InquireSingle = 0x40088416,
  Fixture = 0x40008417,
  TransformResultAtPosition = 0x40088418,
  Uniform = 0x40C08419,
  Warp = 0x40C0841A,
};

// Ties together what one exported function is known by. A call structure names one of the
// constants below as its kFunction, as FixtureCall does with kQcalFixture, so that code, name and
// unpack function are stated once. It is an aggregate: the constants fill it in field order.
struct ExportedFunction {
  FunctionCode code;
  // Points at a string literal, which lives as long as the program, so nothing owns or frees it.
  const char16_t* name;
  // Receives a QvlCallRecord of this function's call. QcalFixtureUnpack, for one, hands it to
  // Unpack with FixtureCall as the call structure.
  QvlUnpackFunction unpack;
};

// The inline keyword gives each constant a single definition across all the files that include
// this header, and constexpr lets a call structure copy it into a static constexpr member. A new
// function needs an enumerator, a constant and an unpack function that belong together.
inline constexpr ExportedFunction kQcalAlloc{FunctionCode::Alloc, u"QcalAlloc", QcalAllocUnpack};
inline constexpr ExportedFunction kQcalGrid{FunctionCode::Grid, u"QcalGrid", QcalGridUnpack};
inline constexpr ExportedFunction kQcalTransformImage{FunctionCode::TransformImage, u"QcalTransformImage",
                                                      QcalTransformImageUnpack};
inline constexpr ExportedFunction kQcalControl{FunctionCode::Control, u"QcalControl", QcalControlUnpack};
inline constexpr ExportedFunction kQcalFree{FunctionCode::Free, u"QcalFree", QcalFreeUnpack};
inline constexpr ExportedFunction kQcalInquire{FunctionCode::Inquire, u"QcalInquire", QcalInquireUnpack};
inline constexpr ExportedFunction kQcalList{FunctionCode::List, u"QcalList", QcalListUnpack};
inline constexpr ExportedFunction kQcalSave{FunctionCode::Save, u"QcalSave", QcalSaveUnpack};
inline constexpr ExportedFunction kQcalRestore{FunctionCode::Restore, u"QcalRestore", QcalRestoreUnpack};
inline constexpr ExportedFunction kQcalRelativeOrigin{FunctionCode::RelativeOrigin, u"QcalRelativeOrigin",
                                                      QcalRelativeOriginUnpack};
inline constexpr ExportedFunction kQcalTransformCoordinate{
    FunctionCode::TransformCoordinate, u"QcalTransformCoordinate", QcalTransformCoordinateUnpack};
inline constexpr ExportedFunction kQcalTransformCoordinateList{
    FunctionCode::TransformCoordinateList, u"QcalTransformCoordinateList", QcalTransformCoordinateListUnpack};
inline constexpr ExportedFunction kQcalTransformResult{FunctionCode::TransformResult, u"QcalTransformResult",
                                                       QcalTransformResultUnpack};
inline constexpr ExportedFunction kQcalTransformResultInRegion{
    FunctionCode::TransformResultInRegion, u"QcalTransformResultInRegion", QcalTransformResultInRegionUnpack};
inline constexpr ExportedFunction kQcalStream{FunctionCode::Stream, u"QcalStream", QcalStreamUnpack};
// Differs from kQcalStream in its code alone. Name and unpack function are the same, so a record
// made under either code is unpacked by QcalStreamUnpack.
inline constexpr ExportedFunction kQcalStreamRestore{FunctionCode::StreamRestore, u"QcalStream",
                                                     QcalStreamUnpack};
inline constexpr ExportedFunction kQcalAssociate{FunctionCode::Associate, u"QcalAssociate",
                                                 QcalAssociateUnpack};
inline constexpr ExportedFunction kQcalGetCoordinateSystem{
    FunctionCode::GetCoordinateSystem, u"QcalGetCoordinateSystem", QcalGetCoordinateSystemUnpack};
inline constexpr ExportedFunction kQcalSetCoordinateSystem{
    FunctionCode::SetCoordinateSystem, u"QcalSetCoordinateSystem", QcalSetCoordinateSystemUnpack};
inline constexpr ExportedFunction kQcalDraw{FunctionCode::Draw, u"QcalDraw", QcalDrawUnpack};
inline constexpr ExportedFunction kQcalTransformCoordinate3dList{FunctionCode::TransformCoordinate3dList,
                                                                 u"QcalTransformCoordinate3dList",
                                                                 QcalTransformCoordinate3dListUnpack};
inline constexpr ExportedFunction kQcalInquireSingle{FunctionCode::InquireSingle, u"QcalInquireSingle",
                                                     QcalInquireSingleUnpack};
inline constexpr ExportedFunction kQcalFixture{FunctionCode::Fixture, u"QcalFixture", QcalFixtureUnpack};
inline constexpr ExportedFunction kQcalTransformResultAtPosition{FunctionCode::TransformResultAtPosition,
                                                                 u"QcalTransformResultAtPosition",
                                                                 QcalTransformResultAtPositionUnpack};
inline constexpr ExportedFunction kQcalUniform{FunctionCode::Uniform, u"QcalUniform", QcalUniformUnpack};
inline constexpr ExportedFunction kQcalWarp{FunctionCode::Warp, u"QcalWarp", QcalWarpUnpack};

}  // namespace qvl::cal
