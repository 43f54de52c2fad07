#ifndef VREXFORMULAPARSER_H
#define VREXFORMULAPARSER_H

#include "vrexModelFitExports.h"

#include <memory>
#include <string>
#include <vector>

namespace vrex
{
// A parsed formula of the formula model: an immutable expression tree.
// Evaluate changes no state, so one expression may be evaluated from many
// threads at once.
class VREXMODELFIT_EXPORT FormulaExpression
{
public:
  enum class Operation
  {
    Constant,
    Variable,  // x
    Parameter, // a..j
    Add,
    Subtract,
    Multiply,
    Divide,
    Power,
    Negate,
    Abs,
    Exp,
    Sin,
    Cos,
    Tan,
    SinDegrees,
    CosDegrees,
    TanDegrees
  };
  struct Node
  {
    Operation operation = Operation::Constant;
    double value = 0.0;      // Constant
    unsigned int index = 0;  // Parameter
    int left = -1;           // operand (unary) or left operand
    int right = -1;          // right operand
    unsigned int depth = 1;  // height of the subtree
  };

  // parameters holds at least the parameter count the formula was parsed for.
  double Evaluate(double x, const double* parameters) const;

  const std::vector<Node>& GetNodes() const { return m_Nodes; }

private:
  friend class FormulaParser;
  double EvaluateNode(int node, double x, const double* parameters) const;

  std::vector<Node> m_Nodes;
  int m_Root = -1;
};

// Recursive-descent parser of the formula model's grammar:
//   expression := term (("+" | "-") term)*
//   term       := unary (("*" | "/") unary)*
//   unary      := ("+" | "-") unary | power
//   power      := primary ("^" unary)?          (right-associative, binds
//                                                 tighter than a unary sign:
//                                                 "-2^2" = -4, "2^3^2" = 512)
//   primary    := number | "x" | parameter | function "(" expression ")"
//               | "(" expression ")"
// Numbers are read in the "C" locale ("1.5", ".5", "2e-3"); parameters are
// the letters a, b, ... of the first numberOfParameters letters of a..j;
// functions are abs, exp, sin, cos, tan (radians) and sind, cosd, tand
// (degrees). Blanks are ignored. The text is only parsed, never executed.
// Trees deeper than MaximumDepth are refused, so that neither parsing nor
// evaluation can exhaust a thread's stack.
class VREXMODELFIT_EXPORT FormulaParser
{
public:
  static constexpr unsigned int MaximumDepth = 256;

  // Throws vrex::Exception naming the formula and the 1-based character
  // position of the error (unknown name, parameter beyond the count, syntax
  // error, empty text).
  static std::shared_ptr<const FormulaExpression> Parse(const std::string& formula, unsigned int numberOfParameters);

private:
  FormulaParser(const std::string& formula, unsigned int numberOfParameters);
  int ParseExpression();
  int ParseTerm();
  int ParseUnary();
  int ParsePower();
  int ParsePrimary();
  int Add(FormulaExpression::Operation operation, int left = -1, int right = -1);
  void SkipBlanks();
  [[noreturn]] void Fail(std::size_t position, const std::string& reason) const;

  const std::string& m_Formula;
  unsigned int m_NumberOfParameters;
  std::size_t m_Position = 0;
  unsigned int m_Nesting = 0;
  std::shared_ptr<FormulaExpression> m_Expression;
};
} // namespace vrex

#endif
