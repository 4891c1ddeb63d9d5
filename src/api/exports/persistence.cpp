// QcalSave, QcalRestore and QcalStream.
#include <array>
#include <memory>
#include <optional>

#include "api/context/resolve.h"
#include "api/exports/calibrated_objects.h"
#include "api/exports/file_prompt.h"
#include "api/exports/registration.h"
#include "persist/context/save_restore.h"
#include "persist/stream/exchange_stream.h"
#include "platform/os/text.h"

namespace qvl::cal {
namespace {

// The fixed underlying type lets a caller's number be converted even when it names no enumerator.
// A value of this type may thus be neither File nor Memory, and the methods that branch on it must
// allow for that.
enum class StreamType : int64_t { File = Q_FILE, Memory = Q_MEMORY };

// As with StreamType, a value may be outside the list until CheckOperation has passed it. Save and
// InquireSize go out from a context, while the others read a stream.
enum class StreamOperation : int64_t {
  Load = Q_LOAD,
  InquireSize = Q_INQUIRE_SIZE_BYTE,
  Restore = Q_RESTORE,
  InquireMode = Q_INQUIRE_CALIBRATION_MODE,
  Save = Q_STORE,
};

// Nothing for a name with an unpaired surrogate, which names no file: it is refused as a file that cannot be
// opened, and never stands for another whose name has U+FFFD in its place.
std::optional<std::filesystem::path> PathOf(const void* fileName) {
  return os::ToWellFormedUtf8(static_cast<const char16_t*>(fileName));
}

// A name that PathOf refuses gives an empty StreamOutcome, which does not count as done. The
// caller then reports it as it reports a failed save.
StreamOutcome SaveToPath(CCalibrationContext& context, const void* fileName, double version) {
  const std::optional<std::filesystem::path> path = PathOf(fileName);
  return path ? SaveContextToFile(context, *path, version) : StreamOutcome{};
}

StreamOutcome RestoreFromPath(CCalibrationContext& context, const void* fileName, ImageFileContent content) {
  const std::optional<std::filesystem::path> path = PathOf(fileName);
  return path ? RestoreContextFromFile(context, *path, content) : StreamOutcome{};
}

// Not the default uniform calibration, which can be neither saved nor changed.
CCalibrationContext* FindContext(QVL_ID id) {
  return core::FindObject<CCalibrationContext>(id, core::ObjectType::CalibrationContext);
}

// The checks below share this form: the right side runs only when the condition fails, so a
// refusal is reported once and its result becomes the answer.
bool CheckFileName(core::Call* call, const void* fileName) {
  return fileName || RefuseParameter(call, u"Invalid filename pointer.");
}

// FindContext does not find the default uniform calibration, so that ID is refused here as well.
// After a pass, FindContext(id) can be dereferenced.
bool CheckContextId(core::Call* call, QVL_ID id) {
  return FindContext(id) || RefuseParameter(call, u"Invalid calibration Id.");
}

bool CheckControlFlag(core::Call* call, bool valid) {
  return valid || RefuseParameter(call, u"Invalid control flag.");
}

// Turns the outcome of a read into a pass or a report. The 3D relative system is tested first,
// because it is also a failure and would otherwise get the caller's general message.
bool CheckRestored(core::Call* call, StreamOutcome outcome, std::u16string_view invalidMessage) {
  if (outcome.result == StreamResult::RelativeSystemIs3d)
    return Refuse(call, ErrorCode::InvalidStream,
                  u"Unable to restore a calibration context from a corrected image file with a 3d relative "
                  u"coordinate system; use QbufImport() with Q_QVL+Q_WITH_CALIBRATION instead.");
  return outcome.done() || Refuse(call, ErrorCode::InvalidStream, invalidMessage);
}

// A new context has its ID while it is read, as an allocated one has; a read that fails frees both again.
// Empty when the core had no ID to give, and Q_NULL when the read failed.
template <class Restore>
std::optional<QVL_ID> RestoreNewContext(QVL_ID system, Restore restore) {
  // Registration takes ownership of the context, so from here on it is reached and freed through
  // its ID.
  const QVL_ID id = RegisterContext(std::make_unique<CCalibrationContext>(system));
  if (id == Q_NULL)
    return std::nullopt;
  // The ID was registered just above, so the lookup finds it.
  CCalibrationContext& context = *FindContext(id);
  if (!restore(context)) {
    // The reference above is dead after this. Whatever the failure has to report must be reported
    // inside `restore`.
    core::FreeObject(id);
    return Q_NULL;
  }
  // Stamped after the read, so that the stamp is applied to the descriptor as the stream left it.
  StampDescriptorVersion(context.descriptor);
  return id;
}

// Check holds the full rules, and Run repeats those it cannot do without, since it may be reached
// while checking is off. The other call types here are built the same way.
struct SaveCall {
  static constexpr ExportedFunction kFunction = kQcalSave;
  const char16_t* fileName;
  QVL_ID context;
  int64_t controlFlag;

  auto Objects() const { return std::array{Object<ObjectKinds::Context>(context)}; }

  // The default calibration is tested first to get its own report; CheckContextId would refuse it
  // as an invalid ID.
  bool CheckPointers(core::Call* call) const {
    return CheckNotDefaultCalibration(call, context) && CheckFileName(call, fileName) &&
           CheckContextId(call, context);
  }

  bool Check(core::Call* call) const {
    return CheckPointers(call) && CheckControlFlag(call, controlFlag == Q_DEFAULT);
  }

  void Run(core::Call* call) const {
    // The left side must come first: it proves that the context exists and that the name is not
    // null, and the save uses both.
    if (CheckPointers(call) && !SaveToPath(*FindContext(context), fileName, Q_DEFAULT).done())
      Refuse(call, ErrorCode::InvalidStream,
             u"Unable to save the calibration context in the specified file.");
  }
};

// The new context's ID goes out twice, as the result and through `idPtr`, which may be null.
struct RestoreCall {
  static constexpr ExportedFunction kFunction = kQcalRestore;
  const char16_t* fileName;
  QVL_ID system;
  int64_t controlFlag;
  QVL_ID* idPtr;

  auto Objects() const { return std::array{Object<ObjectKinds::System>(system)}; }

  // Q_EMBEDDED_CONTEXT is allowed here but not in SaveCall or StreamCall. Run hands the flag on as
  // the ImageFileContent of the read.
  bool Check(core::Call* call) const {
    return CheckSystemIsHost(call, system) && CheckFileName(call, fileName) &&
           CheckControlFlag(call, controlFlag == Q_DEFAULT || controlFlag == Q_EMBEDDED_CONTEXT);
  }

  // The caller's ID becomes the new context's, or 0 when the core had no ID for it; a failed read leaves it.
  QVL_ID Run(core::Call* call) const {
    if (!CheckFileName(call, fileName))
      return Q_NULL;
    // The lambda reports its own failure through CheckRestored, so the code after it only has to
    // tell the outcomes apart.
    const std::optional<QVL_ID> id = RestoreNewContext(system, [&](CCalibrationContext& context) {
      return CheckRestored(call, RestoreFromPath(context, fileName, ImageFileContent{controlFlag}),
                           u"Invalid calibration file.");
    });
    if (id == Q_NULL)  // read and failed; an empty one is not Q_NULL
      return Q_NULL;
    if (idPtr)
      *idPtr = id.value_or(Q_NULL);
    return id.value_or(Q_NULL);
  }

  void NotifyFromTwin(QVL_ID id) const { NotifyCreated(id); }
};

// One set of arguments serves five operations, and their meaning shifts with the operation. `id`
// is read by Save, Load and InquireSize, written by Restore and not used by InquireMode. `size`
// receives a byte count, or the calibration mode for InquireMode. There is no kFunction, because
// StreamForCore chooses between two function entries and passes one to Invoke.
struct StreamCall {
  void* memoryOrFileName;
  QVL_ID system;
  StreamOperation operation;
  StreamType streamType;
  double version;
  int64_t controlFlag;
  QVL_ID* id;
  int64_t* size;

  bool IsFile() const { return streamType == StreamType::File; }
  bool Writes() const {
    return operation == StreamOperation::Save || operation == StreamOperation::InquireSize;
  }

  auto Objects() const {
    // Only Restore uses the system. For the other operations Q_DEFAULT takes its place, so a value
    // that the caller passed without need is not examined as an object.
    return std::array{
        Object<ObjectKinds::System>(operation == StreamOperation::Restore ? system : Q_DEFAULT)};
  }

  // The order matters: the operation decides which pointers are needed, and
  // CheckContextFitsVersion reads `*id`, which CheckPointers must first have found to be there.
  bool Check(core::Call* call) const {
    return CheckKind(call) && CheckControlFlag(call, controlFlag == Q_DEFAULT) && CheckPointers(call, true) &&
           CheckVersion(call) && CheckContextFitsVersion(call);
  }

  bool IsKnown() const { return IsFile() || streamType == StreamType::Memory; }

  bool CheckOperation(core::Call* call) const {
    using enum StreamOperation;
    return Writes() || operation == Load || operation == Restore || operation == InquireMode ||
           RefuseParameter(call, u"Invalid operation.");
  }

  bool CheckKind(core::Call* call) const {
    return CheckOperation(call) && (IsKnown() || RefuseParameter(call, u"Invalid stream type."));
  }

  // A pointer that the operation does not use is harmless, and so refused only when `strict`.
  bool CheckPointers(core::Call* call, bool strict) const {
    using enum StreamOperation;
    if (operation == InquireSize && memoryOrFileName && strict)
      return RefuseParameter(
          call, u"Memory or Filename pointer must be NULL when operation is Q_INQUIRE_SIZE_BYTE.");
    // The size inquiry is the one operation without a target. A null target is refused for the
    // others even when not `strict`, since they read or write through it.
    if (operation != InquireSize && !memoryOrFileName)
      return RefuseParameter(call, IsFile() ? u"Invalid filename pointer." : u"Invalid memory pointer.");
    if (operation == InquireMode && id && strict)
      return RefuseParameter(call,
                             u"When using Q_INQUIRE_CALIBRATION_MODE, ObjectIdPtr must be set to Q_NULL.");
    // Restore needs the pointer to store the new ID, and the remaining operations need it to read
    // one.
    if (operation != InquireMode && !id)
      return RefuseParameter(call, u"Invalid Id pointer.");
    // Save and Load need an existing context other than the default uniform one. For Restore `*id`
    // is only an output, so its old value is not looked at. InquireSize has its context looked up
    // in CheckContextFitsVersion.
    return (operation != Save && operation != Load) || CheckContextId(call, *id);
  }

  bool CheckVersion(core::Call* call) const {
    // Q_DEFAULT passes for any operation and is tested first, so it need not lie within the range
    // below.
    if (version == Q_DEFAULT)
      return true;
    if (!Writes())
      return RefuseParameter(call, u"Version must be set to Q_DEFAULT for load or restore operation.");
    // Both ends of the range are allowed. A NaN fails both comparisons and is refused.
    return (version >= kOldestSaveVersion && version <= kCurrentStreamVersion) ||
           RefuseParameter(call, u"Invalid stream version.");
  }

  // Without checking, only a write with no context to write is refused: the routines refuse a version that
  // cannot hold the context.
  bool CheckContextFitsVersion(core::Call* call, bool checking = true) const {
    // The early return also protects the line below: InquireMode may come with a null `id`, and
    // for Restore `*id` does not name a context yet.
    if (!Writes())
      return true;
    const CCalibrationContext* const context = GetCalibrationContextById(*id);
    return (context && (!checking || SupportsVersion(*context, version))) ||
           RefuseParameter(
               call,
               u"Unable to save to older format: 3D calibration mode not supported in the older version.");
  }

  void Run(core::Call* call) const {
    // These three make the dereferences in the methods below possible. An unknown operation stops
    // here, so the switch needs no default.
    if (!CheckOperation(call) || !CheckPointers(call, false) || !CheckContextFitsVersion(call, false))
      return;
    // The enumerators are written in full, without `using enum`, because Load and InquireMode are
    // also the names of the methods called here.
    switch (operation) {
      case StreamOperation::Save:
      case StreamOperation::InquireSize: return Write(call);
      case StreamOperation::InquireMode: return InquireMode();
      case StreamOperation::Load: return Load(call);
      // Unlike in RestoreCall, a failed read changes the caller's ID as well: both a failed read
      // and a missing ID store Q_NULL.
      case StreamOperation::Restore:
        *id = RestoreNewContext(system, [&](CCalibrationContext& context) {
                return Read(call, context);
              }).value_or(Q_NULL);
    }
  }

  void NotifyFromTwin() const {
    if (operation == StreamOperation::Restore && id)
      NotifyCreated(*id);
  }

  // The caller may leave `size` null when it does not want the number.
  void Answer(int64_t value) const {
    if (size)
      *size = value;
  }

  // A stream type that is neither saves nothing, and succeeds.
  StreamOutcome SaveContextStream(CCalibrationContext& context) const {
    // A file name goes through SaveToPath, so a name with an unpaired surrogate ends as a failed
    // save.
    if (IsFile())
      return SaveToPath(context, memoryOrFileName, version);
    if (streamType == StreamType::Memory)
      return SaveContextToMemory(context, memoryOrFileName, std::nullopt, version);
    return {StreamResult::Done, 0};
  }

  StreamOutcome RestoreContextStream(CCalibrationContext& context) const {
    if (IsFile())
      return RestoreFromPath(context, memoryOrFileName, ImageFileContent{controlFlag});
    if (streamType == StreamType::Memory)
      return RestoreContextFromMemory(context, memoryOrFileName, std::nullopt);
    // The empty outcome is not done, so loading or restoring from an unknown stream type is
    // reported as an invalid stream, whereas saving to one succeeds.
    return {};
  }

  // Only a save reports its failure; a size inquiry that fails answers 0.
  void Write(core::Call* call) const {
    // CheckContextFitsVersion has found this context, with or without checking, so the pointer is
    // not null.
    CCalibrationContext& context = *GetCalibrationContextById(*id);
    // The measurement depends on the context and the version only. The stream type plays no part,
    // and no target is touched.
    if (operation == StreamOperation::InquireSize) {
      Answer(MeasureContextStream(context, version).size);
      return;
    }
    const StreamOutcome outcome = SaveContextStream(context);
    // The size is answered before the outcome is examined, so the caller's variable is written
    // after a failed save too.
    Answer(outcome.size);
    if (!outcome.done())
      Refuse(call, ErrorCode::InvalidStream,
             u"Unable to save the calibration context in the specified stream.");
  }

  // Shared by Load and Restore. The size is answered first, on failure as well, and only then is
  // the outcome reported.
  bool Read(core::Call* call, CCalibrationContext& context) const {
    const StreamOutcome outcome = RestoreContextStream(context);
    Answer(outcome.size);
    return CheckRestored(call, outcome, u"Invalid calibration stream.");
  }

  // Reads into a context that already exists and keeps its ID. A failed read is reported by Read
  // and announces nothing.
  void Load(core::Call* call) const {
    CCalibrationContext& context = *FindContext(*id);
    // Copied before the read, which can change the status; the announcement needs both the old and
    // the new value.
    const CalibrationStatus before = context.model->status;
    if (Read(call, context))
      AnnounceCalibration(*id, before, context.model->status);
  }

  void InquireMode() const {
    // The pointer is taken as a name only for a file. For memory it points to stream bytes, which
    // must not be converted as text.
    const std::optional<std::filesystem::path> path = IsFile() ? PathOf(memoryOrFileName) : std::nullopt;
    const std::optional<CalibrationMode> mode =
        streamType == StreamType::Memory ? InquireStreamObjectType(memoryOrFileName, std::nullopt)
        : path                           ? InquireStreamObjectType(*path, ImageFileContent{controlFlag})
                                         : std::nullopt;
    // An ill-formed name, an unknown stream type and a stream whose mode cannot be told all answer
    // 0, and none of them is reported here.
    Answer(mode ? static_cast<int64_t>(*mode) : 0);
  }
};

// On the record road, the user is asked for a name that the caller has left out.
template <class Body>
auto WithFileName(const char16_t* given, FilePrompt prompt, const ExportedFunction& function, Road road,
                  Body body) {
  return RunExport([&] {
    // With Road::CoreDecides, the core is asked whether this function is to be called directly; if
    // so, a null name goes on without a dialog.
    const bool ask =
        !given && (road == Road::Record || !core::ShouldCallDirectly(static_cast<uint32_t>(function.code)));
    // Held in this scope until `body` returns, because `body` receives a pointer into the string.
    // Without a choice, `given` is passed on, and a null one is then refused by CheckFileName.
    const std::optional<std::u16string> chosen = ask ? ShowFileDialog(prompt) : std::nullopt;
    return body(chosen ? chosen->c_str() : given);
  });
}

// Null stays null.
template <class Body>
auto WithWideName(const char* narrow, Body body) {
  // `wide` must outlive the call of `body`, which gets a pointer into its buffer.
  return RunExport([&] {
    CQVLString wide;
    wide.AssignNarrowString(narrow);
    // Null has to survive the conversion: WithFileName asks for a name only when it is null, and a
    // size inquiry is refused for any other pointer.
    return body(narrow ? wide.data() : nullptr);
  });
}

// Tells which dialog fits, if any. A size inquiry must have a null name, so asking for one would
// be wrong, and a mode inquiry does not ask either.
std::optional<FilePrompt> PromptFor(const StreamCall& arguments) {
  if (!arguments.IsFile())
    return std::nullopt;
  switch (arguments.operation) {
    case StreamOperation::Save: return FilePrompt::Save;
    case StreamOperation::Restore: return FilePrompt::Restore;
    case StreamOperation::Load: return FilePrompt::Load;
    default: return std::nullopt;
  }
}

}  // namespace

// The wide and narrow forms of QcalStream and the core itself all arrive here, so prompting, the
// choice of function entry and the notices are the same for each.
void StreamForCore(void* memoryOrFileName, QVL_ID system, int64_t operation, int64_t streamType,
                   double version, int64_t controlFlag, QVL_ID* id, int64_t* size, bool forceRecord) {
  StreamCall arguments{memoryOrFileName,
                       system,
                       StreamOperation{operation},
                       StreamType{streamType},
                       version,
                       controlFlag,
                       id,
                       size};
  // Restore goes under a function entry of its own, apart from the other four operations.
  const ExportedFunction& function = operation == Q_RESTORE ? kQcalStreamRestore : kQcalStream;
  const Road road = forceRecord ? Road::Record : Road::CoreDecides;

  // PromptFor answers for files only, so in this branch the pointer can be treated as a name.
  // Memory streams skip the dialog and go straight to Invoke.
  if (const std::optional<FilePrompt> prompt = PromptFor(arguments)) {
    WithFileName(static_cast<char16_t*>(memoryOrFileName), *prompt, function, road,
                 [&](const char16_t* name) {
                   arguments.memoryOrFileName = const_cast<char16_t*>(name);  // A name is only ever read.
                   Invoke(arguments, road, function);
                 });
  } else {
    Invoke(arguments, road, function);
  }
  // Both notices have to follow Invoke, since for Restore `*id` holds the new ID only once the
  // call has run.
  if (operation == Q_LOAD && id)
    NotifyContextChanged(*id);
  if (operation == Q_RESTORE && id)
    NotifyCreated(*id);
}

}  // namespace qvl::cal

using namespace qvl::cal;

void QcalSaveW(const QVL_WCHAR* fileName, QVL_ID context, int64_t controlFlag) {
  WithFileName(fileName, FilePrompt::Save, kQcalSave, Road::CoreDecides, [&](const char16_t* name) {
    Invoke(SaveCall{name, context, controlFlag});
  });
}

void QcalSaveA(const char* fileName, QVL_ID context, int64_t controlFlag) {
  // Going through the wide form keeps the dialog and the call in one place; the narrow form adds
  // only the conversion.
  WithWideName(fileName, [&](const char16_t* name) { QcalSaveW(name, context, controlFlag); });
}

void QcalSaveUnpack(QvlCallRecord* record) { Unpack<SaveCall>(record); }

QVL_ID QcalRestoreW(const QVL_WCHAR* fileName, QVL_ID system, int64_t controlFlag, QVL_ID* idPtr) {
  const QVL_ID id =
      WithFileName(fileName, FilePrompt::Restore, kQcalRestore, Road::CoreDecides, [&](const char16_t* name) {
        return Invoke(RestoreCall{name, system, controlFlag, idPtr});
      });
  // The notice uses the returned ID, not `*idPtr`, because the caller may have passed no pointer.
  NotifyCreated(id);
  return id;
}

QVL_ID QcalRestoreA(const char* fileName, QVL_ID system, int64_t controlFlag, QVL_ID* idPtr) {
  return WithWideName(fileName,
                      [&](const char16_t* name) { return QcalRestoreW(name, system, controlFlag, idPtr); });
}

void QcalRestoreUnpack(QvlCallRecord* record) { Unpack<RestoreCall>(record); }

void QcalStreamW(void* memoryOrFileName, QVL_ID system, int64_t operation, int64_t streamType, double version,
                 int64_t controlFlag, QVL_ID* idPtr, int64_t* sizePtr) {
  StreamForCore(memoryOrFileName, system, operation, streamType, version, controlFlag, idPtr, sizePtr, false);
}

void QcalStreamA(void* memoryOrFileName, QVL_ID system, int64_t operation, int64_t streamType, double version,
                 int64_t controlFlag, QVL_ID* idPtr, int64_t* sizePtr) {
  const auto stream = [&](void* target) {
    QcalStreamW(target, system, operation, streamType, version, controlFlag, idPtr, sizePtr);
  };
  // Memory holds stream bytes, not text, so its pointer must go on unconverted.
  if (streamType == Q_MEMORY)
    stream(memoryOrFileName);
  else
    WithWideName(static_cast<const char*>(memoryOrFileName), stream);
}

void QcalStreamUnpack(QvlCallRecord* record) { Unpack<StreamCall>(record); }
