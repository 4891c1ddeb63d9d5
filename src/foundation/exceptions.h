// The family's generic errors, as immutable objects. This library uses them as descriptors only (a stream
// answers "what went wrong" with one); its errors reach the application through core::ReportError.
#pragma once

#include <array>
#include <cstdint>

namespace qvl::cal {

class CQVLException {
 public:
  // Throws the address of this object as a pointer to its most derived class, so that a handler of a pointer
  // to any of its bases, or of `void*`, catches it. The objects are constants, which no handler may change.
  [[noreturn]] virtual void ThrowException() const = 0;

 protected:
  ~CQVLException() = default;
};

// The family's own numbering of an error, as the constructors take it.
struct FamilyErrorNumber {
  int64_t errorNumber = 0;
  int64_t errorSubIndex = 0;
};

// An error's code and texts, as the constructors take them. The texts are the library's constants.
struct ErrorTexts {
  int64_t errorCode = 0;
  const char16_t* categoryText = nullptr;
  const char16_t* messageText = nullptr;
  int64_t extra1 = 0;
  int64_t extra2 = 0;
};

class CReportableException : public CQVLException {
 public:
  enum class Kind { Texts = 1, Number = 2, TextsAndNumber = 3 };

  Kind kind;
  int64_t errorCode;
  const char16_t* categoryText;
  const char16_t* messageText;  // may be null
  int64_t extra1;
  int64_t extra2;
  int64_t errorNumber;
  int64_t errorSubIndex;

 protected:
  constexpr explicit CReportableException(ErrorTexts texts) : CReportableException(Kind::Texts, {}, texts) {}
  constexpr explicit CReportableException(FamilyErrorNumber number)
      : CReportableException(Kind::Number, number, {}) {}
  constexpr CReportableException(FamilyErrorNumber number, ErrorTexts texts)
      : CReportableException(Kind::TextsAndNumber, number, texts) {}
  ~CReportableException() = default;

 private:
  constexpr CReportableException(Kind given, FamilyErrorNumber number, ErrorTexts texts)
      : kind(given),
        errorCode(texts.errorCode),
        categoryText(texts.categoryText),
        messageText(texts.messageText),
        extra1(texts.extra1),
        extra2(texts.extra2),
        errorNumber(number.errorNumber),
        errorSubIndex(number.errorSubIndex) {}
};

namespace xGeneric {

struct ErrorCategory {
  int64_t code;
  const char16_t* text;
};

inline constexpr ErrorCategory kNoMemoryCategory{21000, u"Not enough memory."};
inline constexpr ErrorCategory kInvalidParameterCategory{21001, u"Invalid parameter."};
inline constexpr ErrorCategory kInvalidOperationCategory{21002, u"Invalid operation."};
inline constexpr ErrorCategory kProcessingErrorCategory{21003, u"Processing error."};

template <const ErrorCategory& kCategory>
class CGenericError : public CReportableException {
 protected:
  constexpr explicit CGenericError(const char16_t* message, int64_t first = 0, int64_t second = 0)
      : CReportableException({kCategory.code, kCategory.text, message, first, second}) {}
  constexpr CGenericError(FamilyErrorNumber number, const char16_t* message, int64_t first = 0,
                          int64_t second = 0)
      : CReportableException(number, {kCategory.code, kCategory.text, message, first, second}) {}
  ~CGenericError() = default;
};

using CNoMemoryBase = CGenericError<kNoMemoryCategory>;
using CGenericInvalidParameter = CGenericError<kInvalidParameterCategory>;
using CGenericInvalidOperation = CGenericError<kInvalidOperationCategory>;
using CGenericProcessingError = CGenericError<kProcessingErrorCategory>;

// A leaf class, from its base and that base's constructor arguments.
#define QVL_GENERIC_ERROR(Name, Base, ...)                                               \
  class Name final : public Base {                                                       \
   public:                                                                               \
    constexpr Name() : Base(__VA_ARGS__) {}                                              \
    [[noreturn]] void ThrowException() const override { throw const_cast<Name*>(this); } \
  }

// clang-format off
QVL_GENERIC_ERROR(CCorruptStream, CGenericInvalidOperation, {125, 3}, u"Stream is corrupt.");
QVL_GENERIC_ERROR(CFileErrorOrInvalidStream, CGenericInvalidOperation, {23, 8},
                  u"Unable to open or access file, or file contains an invalid stream.");
QVL_GENERIC_ERROR(CInvalidContextType, CGenericInvalidParameter, u"Invalid context type.");
QVL_GENERIC_ERROR(CInvalidControlFlag, CGenericInvalidParameter, u"Invalid ControlFlag.");
QVL_GENERIC_ERROR(CInvalidControlOnInternalObject, CGenericInvalidOperation, {130, 8},
                  u"Invalid control on internally allocated object.");
QVL_GENERIC_ERROR(CInvalidIdPointer, CGenericInvalidParameter, {123, 5}, u"ObjectIdPtr cannot be Q_NULL.");
QVL_GENERIC_ERROR(CInvalidIndex, CGenericInvalidParameter, u"Invalid index parameter.");
QVL_GENERIC_ERROR(CInvalidNullResultPtr, CGenericInvalidParameter, u"Result pointer cannot be null.");
QVL_GENERIC_ERROR(CInvalidOperation, CGenericInvalidParameter, {45, 8}, u"Invalid Operation.");
QVL_GENERIC_ERROR(CInvalidResultType, CGenericInvalidParameter, u"Invalid result type.");
QVL_GENERIC_ERROR(CInvalidStream, CGenericInvalidOperation, {23, 9}, u"Invalid stream.");
QVL_GENERIC_ERROR(CInvalidStreamPointer, CGenericInvalidParameter, {123, 7},
                  u"MemPtrOrFileName must be Q_NULL for Q_INQUIRE_SIZE_BYTE operation, and must not be Q_NULL "
                  u"otherwise.");
QVL_GENERIC_ERROR(CInvalidStreamType, CGenericInvalidParameter, {123, 6},
                  u"StreamType must either be Q_FILE or Q_MEMORY.");
QVL_GENERIC_ERROR(CInvalidStreamVersion, CGenericInvalidParameter, {98, 9}, u"Invalid Version.");
QVL_GENERIC_ERROR(CLoadDifferentObjectType, CGenericInvalidOperation, {130, 7},
                  u"When using Q_LOAD, the stream's object type must be the same as the current object type.");
QVL_GENERIC_ERROR(CNoMemory, CNoMemoryBase, {42, 1}, nullptr);
QVL_GENERIC_ERROR(COpNotSupportedOnSystem, CGenericInvalidOperation, {57, 6},
                  u"Operation not supported on the requested system.");
QVL_GENERIC_ERROR(CUnableToLoadObjectType, CGenericInvalidOperation, u"Unable to load this object type.");
QVL_GENERIC_ERROR(CUnableToSaveObjectType, CGenericInvalidOperation, u"Unable to save this object type.");
QVL_GENERIC_ERROR(CUnexpectedError, CGenericProcessingError, u"An unexpected error occurred.");
QVL_GENERIC_ERROR(CVersionMustBeDefault, CGenericInvalidParameter, {123, 8},
                  u"For a Q_LOAD or Q_RESTORE Operation, Version must be set to Q_DEFAULT.");
QVL_GENERIC_ERROR(CWrongStreamType, CGenericInvalidOperation, {125, 2},
                  u"Stream does not contain an object of the expected type.");
// clang-format on

#undef QVL_GENERIC_ERROR

// The one object of a leaf class: `&xGeneric::kStatic<xGeneric::CCorruptStream>`.
template <class Leaf>
inline constexpr Leaf kStatic{};

}  // namespace xGeneric

extern const std::array<const CReportableException*, 22> StaticErrorObjects;

}  // namespace qvl::cal
