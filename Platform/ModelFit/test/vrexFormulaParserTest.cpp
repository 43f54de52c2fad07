/*
 * Checks formula parsing and evaluation against C++ expressions, then the error messages, the
 * limits on formula size, and the generic model that evaluates such formulas. Parse takes the text
 * and the number of permitted parameters and returns an expression, which Evaluate computes for
 * one x and a parameter array. Parameters are the letters from a to j, matching array indices 0 to
 * 9. The model accepts formula text without checking it and reports a bad one when a signal is
 * first requested.
 */
#include <vrexFormulaParser.h>
#include <vrexGenericParamModel.h>

#include "vrexModelFitTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// Defined here because standard C++ before C++20 has no such constant; it converts degrees for
// sind, cosd and tand.
constexpr double Pi = 3.14159265358979323846;

// The reference receives the same x and array as the parsed formula, so p[0] stands for a and p[9]
// for j.
struct FormulaCase
{
  const char* formula;
  std::function<double(double, const double*)> reference;
};

TEST(FormulaParser, OperatorsAndFunctionsEqualTheStandardLibrary)
{
  // Several rows fix precedence and grouping. Powers group from the right, so 2^3^2 is 2^9 = 512
  // and not 8^2 = 64. A leading minus binds weaker than a power, giving -2^2 = -4, yet a sign is
  // accepted directly after ^ and after *.
  const FormulaCase cases[] = {
    { "a + b*x", [](double x, const double* p) { return p[0] + p[1] * x; } },
    { "a - b - x", [](double x, const double* p) { return p[0] - p[1] - x; } },
    { "a / b / x", [](double x, const double* p) { return p[0] / p[1] / x; } },
    { "a*x^2", [](double x, const double* p) { return p[0] * std::pow(x, 2); } },
    { "2^3^2", [](double, const double*) { return 512.0; } },
    { "-2^2", [](double, const double*) { return -4.0; } },
    { "(-2)^2", [](double, const double*) { return 4.0; } },
    { "2^-1", [](double, const double*) { return 0.5; } },
    { "--x", [](double x, const double*) { return x; } },
    { "-x*+a", [](double x, const double* p) { return -x * p[0]; } },
    { "abs(x - 5)", [](double x, const double*) { return std::abs(x - 5); } },
    { "exp(-b*x)", [](double x, const double* p) { return std::exp(-p[1] * x); } },
    { "sin(x)+cos(x)*tan(x/7)",
      [](double x, const double*) { return std::sin(x) + std::cos(x) * std::tan(x / 7); } },
    { "sind(x)", [](double x, const double*) { return std::sin(x * Pi / 180); } },
    { "cosd(x*10)", [](double x, const double*) { return std::cos(x * 10 * Pi / 180); } },
    { "tand(x)", [](double x, const double*) { return std::tan(x * Pi / 180); } },
    { "1.5e2 + .25 + 3E-1 + 2.", [](double, const double*) { return 150.25 + 0.3 + 2.0; } },
    { "3.5 + a * x * sin(x) - 1 / 2", [](double x, const double* p) { return 3.5 + p[0] * x * std::sin(x) - 0.5; } },
    { " ( a+b ) * ( x-c ) ", [](double x, const double* p) { return (p[0] + p[1]) * (x - p[2]); } },
    { "j*x", [](double x, const double* p) { return p[9] * x; } },
  };
  // The ten values differ from one another, so reading the wrong array element changes the result.
  const double parameters[10] = { 1.5, -0.75, 2.25, 4, 5, 6, 7, 8, 9, 0.5 };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.formula);
    const auto expression = vrex::FormulaParser::Parse(entry.formula, 10);
    // Zero is left out because one formula divides by x. The values -3 and 7.25 lie on either side
    // of 5 and so exercise both branches of abs(x - 5).
    for (const double x : { -3.0, 0.5, 1.0, 2.0, 7.25 })
      EXPECT_DOUBLE_EQ(expression->Evaluate(x, parameters), entry.reference(x, parameters)) << "x = " << x;
  }
}

// The position counts characters from 1, and parameters is the count passed to Parse, which
// decides the letters that are allowed.
struct ErrorCase
{
  const char* formula;
  unsigned int parameters;
  std::size_t position;
  const char* reason;
};

TEST(FormulaParser, MalformedFormulasNameThePosition)
{
  // An error at the end of the text points one past the last character: "a * (x + 1" has 10
  // characters and reports 11. Blank text reports 1 whatever its length. A letter within a to j
  // but over the count is "beyond", whereas k is unknown even with ten parameters.
  const ErrorCase cases[] = {
    { "", 1, 1, "empty" },
    { "   ", 1, 1, "empty" },
    { "a + y", 1, 5, "unknown name 'y'" },
    { "a + b", 1, 5, "parameter 'b' is beyond" },
    { "a + k", 10, 5, "unknown name 'k'" },
    { "a +", 1, 4, "operand" },
    { "a * (x + 1", 1, 11, "')' expected" },
    { "a x", 1, 3, "unexpected 'x'" },
    { "sin x", 1, 5, "'(' expected" },
    { "log(x)", 1, 1, "unknown name 'log'" },
    { "2e", 1, 2, "exponent" },
    { "1,5*x", 1, 2, "unexpected ','" },
    { "a ** x", 1, 4, "unexpected '*'" },
    { "x; rm -rf /", 1, 2, "unexpected ';'" },
    { ")", 1, 1, "unexpected ')'" },
    { ".", 1, 1, "digits" },
  };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.formula);
    try
    {
      vrex::FormulaParser::Parse(entry.formula, entry.parameters);
      ADD_FAILURE() << "no exception";
    }
    catch (const vrex::Exception& e)
    {
      const std::string text = e.what();
      EXPECT_NE(text.find(std::string("\"") + entry.formula + "\""), std::string::npos) << text;
      // The colon ends the number, so an expected position 1 can't match a reported 11.
      EXPECT_NE(text.find("at position " + std::to_string(entry.position) + ":"), std::string::npos) << text;
      EXPECT_NE(text.find(entry.reason), std::string::npos) << text;
    }
  }
}

TEST(FormulaParser, DeepNestingIsRefusedNotACrash)
{
  // Unbounded recursion over this many parentheses could exhaust the stack, which would end the
  // test process instead of throwing.
  EXPECT_THROW(vrex::FormulaParser::Parse(std::string(100000, '(') + "x" + std::string(100000, ')'), 1),
               vrex::Exception);
  // Repeated signs nest as well, without a single parenthesis.
  EXPECT_THROW(vrex::FormulaParser::Parse(std::string(100000, '-') + "x", 1), vrex::Exception);
  // A long flat sum is limited too: 5001 terms must be refused, while the 101 terms built further
  // down must work and give 101 * 2 = 202.
  std::string sum = "x";
  for (int i = 0; i < 5000; ++i)
    sum += "+x";
  EXPECT_THROW(vrex::FormulaParser::Parse(sum, 1), vrex::Exception);
  std::string moderate = "x";
  for (int i = 0; i < 100; ++i)
    moderate += "+x";
  const double none[1] = { 0 };
  EXPECT_DOUBLE_EQ(vrex::FormulaParser::Parse(moderate, 1)->Evaluate(2.0, none), 202.0);
}

TEST(GenericParamModel, InvalidFormulaIsReportedOnFirstEvaluation)
{
  auto model = vrex::GenericParamModel::New();
  // Setting the text must not throw although q is no valid name; the error is due at GetSignal.
  EXPECT_NO_THROW(model->SetFunctionString("a + q"));
  model->SetTimeGrid(vrex::testing::MakeGrid(3, 0, 1));
  try
  {
    model->GetSignal(vrex::testing::MakeArray({ 1.0 }));
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_NE(std::string(e.what()).find("\"a + q\" at position 5"), std::string::npos) << e.what();
  }
  // The same model must recover once it gets a valid formula. The third grid point is x = 2, so a
  // + x gives 1 + 2 = 3.
  model->SetFunctionString("a + x");
  const auto signal = model->GetSignal(vrex::testing::MakeArray({ 1.0 }));
  EXPECT_DOUBLE_EQ(signal[2], 3.0);
}

TEST(GenericParamModel, ParameterCountComesFromTheStaticParameter)
{
  auto model = vrex::GenericParamModel::New();
  EXPECT_EQ(model->GetParameterNames(), (std::vector<std::string>{ "a" }));
  // The count determines the names, taken in alphabetical order from a; without it the model has
  // one parameter.
  model->SetStaticParameter(vrex::GenericParamModel::NAME_STATIC_PARAMETER_number, { 3 });
  EXPECT_EQ(model->GetParameterNames(), (std::vector<std::string>{ "a", "b", "c" }));
  EXPECT_EQ(model->GetStaticParameterValue("number"), (std::vector<double>{ 3 }));
  // These lie below the range, above its maximum of 10, between whole numbers, and outside any
  // ordering: a plain "less than 1 or greater than 10" test would let NaN through.
  for (const double bad : { 0.0, 11.0, 2.5, std::nan("") })
    EXPECT_THROW(model->SetStaticParameter("number", { bad }), vrex::Exception) << bad;
  EXPECT_THROW(model->SetStaticParameter("other", { 1 }), vrex::Exception);
  EXPECT_EQ(model->GetClassID(), "org.vrex.models.generic");
}
} // namespace
