// The RecordBatchWrapper class: one Arrow record batch and its provenance.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <vector>

#include <arrow/record_batch.h>

#include "core/pipeline/archive_ingestion.h"

namespace vantora {
struct FairManifest;
}

namespace vantora::py {

// A new wrapper object (nullptr with an exception set on failure).
// `files`: what became of each file of a DATASUS archive request (empty for other sources).
PyObject* make_record_batch_wrapper(std::shared_ptr<arrow::RecordBatch> batch,
                                    std::shared_ptr<const FairManifest> manifest,
                                    std::vector<FileReport> files = {});

// One dict per file asked for: path, status, rows, bytes, and error for a file not read.
PyObject* file_reports(const std::vector<FileReport>& files);

// The batch of a wrapper object, or nullptr with TypeError set naming `argument`.
std::shared_ptr<arrow::RecordBatch> wrapper_batch(PyObject* object, const char* function,
                                                  const char* argument);

}  // namespace vantora::py
