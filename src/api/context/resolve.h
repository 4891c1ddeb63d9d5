// From IDs to contexts and descriptors.
#pragma once

#include <memory>

#include "api/context/context.h"
#include "platform/core/objects.h"

namespace qvl::cal {

// The context of Q_DEFAULT_UNIFORM_CALIBRATION, created on first use and again after QvlShutdown.
CCalibrationContext& EnsureDefaultCalibration();

// Gives a context an ID, through which it is then owned. Q_NULL, after a report, when they have run out.
QVL_ID RegisterContext(std::unique_ptr<CCalibrationContext> context);

// Null for anything but a live context or the default uniform calibration.
CCalibrationContext* GetCalibrationContextById(QVL_ID id);

// The descriptor that the core keeps with an image or a result, whatever it names; null when there is none.
ImageCalibrationDescriptor* GetAttachedDescriptor(QVL_ID id);

// What an ID stands for. Without a usable calibration only the object and its type are set.
struct ResolvedCalibration {
  QVL_ID calibrationId = Q_NULL;
  CCalibrationContext* context = nullptr;
  ImageCalibrationDescriptor* descriptor = nullptr;  // the attached one; null for a context
  core::ObjectType objectType{};
  QVL_ID objectId = Q_NULL;

  static ResolvedCalibration Of(CCalibrationContext& context) {
    return {context.Id(), &context, nullptr, core::ObjectType::CalibrationContext, context.Id()};
  }

  bool IsContext() const { return objectType == core::ObjectType::CalibrationContext; }
  bool IsImage() const { return objectType == core::ObjectType::Image; }

  // There must be a context.
  ImageCalibrationDescriptor& DescriptorInUse() const {
    return descriptor ? *descriptor : context->descriptor;
  }
};

// Reports nothing.
ResolvedCalibration ResolveCalibrationContext(QVL_ID id);

// Gives an image or a result a copy of the descriptor.
void AttachDescriptor(QVL_ID target, const ImageCalibrationDescriptor& descriptor);

// Gives it a copy of the context's descriptor that names calibrationId.
void AssociateContext(const CCalibrationContext& context, QVL_ID calibrationId, QVL_ID target);

}  // namespace qvl::cal
