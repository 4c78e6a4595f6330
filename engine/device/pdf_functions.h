// PDF functions: sampled (type 0), exponential (2), stitching (3) and the
// PostScript calculator (4). Used by tint transforms and shading colour tables.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"

namespace kfv {

using TPDFDoubleArray = std::vector<double>;

// Arithmetic without a result (division by zero, logarithm of a negative
// number, a zero-width domain, a calculator stack overflow). The renderer
// reports it as a rendering exception.
class EPDFFunctionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TPDFFunction;
using TPDFFunctionPtr = std::unique_ptr<TPDFFunction>;

class TPDFFunction {
 public:
  virtual ~TPDFFunction() = default;

  // A function from its dictionary or stream by /FunctionType (0, 2, 3 or 4);
  // null for any other source or type, for a sample table that cannot be
  // read, and for stitching nested deeper than kMaxNesting. Source may be a
  // reference: a stream reached through one is decrypted through OnDecrypt
  // before its data is decoded and encrypted again through OnEncrypt after
  // (both set only for an encrypted file).
  static TPDFFunctionPtr FunctionFactory(TPDFObject* Source, const TPDFFindObjectEvent& OnFindObject,
                                         const TPDFCryptStreamEvent& OnDecrypt = {},
                                         const TPDFCryptStreamEvent& OnEncrypt = {});
  static constexpr int kMaxNesting = 8;

  // X holds the inputs (missing ones read 0); Y is resized to the output
  // count and filled. A stitching function whose chosen entry is empty leaves
  // Y unchanged.
  virtual void RunFunction(const TPDFDoubleArray& X, TPDFDoubleArray& Y) = 0;

  int InputCount() const { return FInputValueCount; }
  int OutputCount() const { return FOutputValueCount; }
  // How many evenly spaced samples a shading takes of this function.
  int Steps() const { return FSteps; }
  const TPDFDoubleArray& Domain() const { return FDomain; }
  const TPDFDoubleArray& Range() const { return FRange; }

 protected:
  TPDFFunction(TPDFDoubleArray Domain, TPDFDoubleArray Range);

  // Input i clipped to its domain (inputs past X's end read 0).
  double ClippedInput(const TPDFDoubleArray& X, int i) const;

  std::string FStream;
  TPDFDoubleArray FDomain;
  TPDFDoubleArray FRange;
  int FInputValueCount = 0;
  int FOutputValueCount = 0;
  int FSteps = 2;
};

// Sampled function. Samples are interpolated linearly between neighbours in
// every input dimension.
class TPDFType0Function : public TPDFFunction {
 public:
  // Returns null when the parameters cannot describe a sample table (bits
  // per sample not one of 1, 2, 4, 8, 12, 16, 24, 32; a Size entry below 1;
  // fewer Size entries than inputs; no input or no output; a table too large
  // to address).
  static std::unique_ptr<TPDFType0Function> Make(TPDFDoubleArray Domain, TPDFDoubleArray Range, TPDFDoubleArray Size,
                                                 int BitsPerSample, TPDFDoubleArray Encode, TPDFDoubleArray Decode,
                                                 std::string Samples);
  void RunFunction(const TPDFDoubleArray& X, TPDFDoubleArray& Y) override;

 private:
  TPDFType0Function(TPDFDoubleArray Domain, TPDFDoubleArray Range);
  uint32_t Sample(uint64_t BitPos) const;

  std::vector<int64_t> FSize;
  std::vector<uint64_t> FStride;  // sample-index stride per input, outputs interleaved
  int FBitsPerSample = 8;
  TPDFDoubleArray FEncode;
  TPDFDoubleArray FDecode;
};

// Exponential interpolation; neither input nor outputs are clipped.
class TPDFType2Function : public TPDFFunction {
 public:
  TPDFType2Function(TPDFDoubleArray Domain, TPDFDoubleArray Range, TPDFDoubleArray C0, TPDFDoubleArray C1, double N);
  void RunFunction(const TPDFDoubleArray& X, TPDFDoubleArray& Y) override;
  double Exponent() const { return FN; }

 private:
  TPDFDoubleArray FC0, FC1;
  double FN = 1;
};

// Stitching of one-input sub-functions; an entry of Functions may be null.
class TPDFType3Function : public TPDFFunction {
 public:
  TPDFType3Function(TPDFDoubleArray Domain, TPDFDoubleArray Range, TPDFDoubleArray Bounds, TPDFDoubleArray Encode,
                    std::vector<TPDFFunctionPtr> Functions);
  void RunFunction(const TPDFDoubleArray& X, TPDFDoubleArray& Y) override;

 private:
  TPDFDoubleArray FBounds;  // with the upper end of the domain appended
  TPDFDoubleArray FEncode;
  std::vector<TPDFFunctionPtr> FNArray;
};

// A PostScript calculator program, tokenised once and run any number of
// times. Booleans stay booleans, so `false not` is true.
class TPDFCalculatorProgram {
 public:
  static constexpr size_t kMaxStack = 1000;
  static constexpr int kMaxNesting = 100;

  // Text may carry its outer braces and leading white space.
  explicit TPDFCalculatorProgram(std::string_view Text);

  // Runs on an empty stack with the inputs pushed in order; pops Outputs
  // values (the top is the last output, an empty stack gives 0).
  void Run(const TPDFDoubleArray& X, TPDFDoubleArray& Y, int Outputs) const;

  // Operators, and pushing a number or a procedure (defined with the interpreter).
  enum class TOpCode : uint8_t;
  struct Op {
    TOpCode Code;  // an operator, or kPush / kProc
    double Value;  // number for kPush
    int Proc;      // procedure index for kProc
  };
  struct Value {
    double V;
    bool IsBool;
  };

 private:
  std::vector<std::vector<Op>> FProcs;  // 0 is the main program; nesting is bounded when built
};

class TPDFType4Function : public TPDFFunction {
 public:
  TPDFType4Function(TPDFDoubleArray Domain, TPDFDoubleArray Range, std::string Program);
  void RunFunction(const TPDFDoubleArray& X, TPDFDoubleArray& Y) override;

 private:
  TPDFCalculatorProgram FProgram;
};

}  // namespace kfv
