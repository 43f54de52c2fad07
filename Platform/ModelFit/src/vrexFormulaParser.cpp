/*
 * Turns a formula text into a tree of nodes and evaluates that tree for a given x and parameter
 * array. Parsing is a recursive descent from sums through products, signs and powers down to
 * single operands. Nodes are appended after their operands, so children precede their parents in
 * the node list. Malformed text, unknown names and parameters beyond the declared count raise an
 * exception while parsing, which lets evaluation run without such checks.
 */
#include "vrexFormulaParser.h"

#include <vrexException.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>

namespace vrex
{
namespace
{
constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr unsigned int MaximumNumberOfParameters = 10;

// The cast matters here and in the other character tests: passing a negative char to these
// functions is undefined.
bool IsIdentifierStart(char c)
{
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentifierChar(char c)
{
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
} // namespace

double FormulaExpression::Evaluate(double x, const double* parameters) const
{
  return this->EvaluateNode(m_Root, x, parameters);
}

// Recurses along the child indices; operations with one operand use only the left one. The
// parameter array needs an entry for each parameter the formula names, because the index is used
// unchecked. A division by zero or a negative base with a fractional exponent raises no error but
// yields an infinity or NaN.
double FormulaExpression::EvaluateNode(int index, double x, const double* parameters) const
{
  const Node& node = m_Nodes[static_cast<std::size_t>(index)];
  switch (node.operation)
  {
    case Operation::Constant:
      return node.value;
    case Operation::Variable:
      return x;
    case Operation::Parameter:
      return parameters[node.index];
    case Operation::Add:
      return this->EvaluateNode(node.left, x, parameters) + this->EvaluateNode(node.right, x, parameters);
    case Operation::Subtract:
      return this->EvaluateNode(node.left, x, parameters) - this->EvaluateNode(node.right, x, parameters);
    case Operation::Multiply:
      return this->EvaluateNode(node.left, x, parameters) * this->EvaluateNode(node.right, x, parameters);
    case Operation::Divide:
      return this->EvaluateNode(node.left, x, parameters) / this->EvaluateNode(node.right, x, parameters);
    case Operation::Power:
      return std::pow(this->EvaluateNode(node.left, x, parameters), this->EvaluateNode(node.right, x, parameters));
    case Operation::Negate:
      return -this->EvaluateNode(node.left, x, parameters);
    case Operation::Abs:
      return std::abs(this->EvaluateNode(node.left, x, parameters));
    case Operation::Exp:
      return std::exp(this->EvaluateNode(node.left, x, parameters));
    case Operation::Sin:
      return std::sin(this->EvaluateNode(node.left, x, parameters));
    case Operation::Cos:
      return std::cos(this->EvaluateNode(node.left, x, parameters));
    case Operation::Tan:
      return std::tan(this->EvaluateNode(node.left, x, parameters));
    // The degree variants scale their argument first: sind(90) takes the sine of pi/2, which is 1.
    case Operation::SinDegrees:
      return std::sin(this->EvaluateNode(node.left, x, parameters) * DegreesToRadians);
    case Operation::CosDegrees:
      return std::cos(this->EvaluateNode(node.left, x, parameters) * DegreesToRadians);
    case Operation::TanDegrees:
      return std::tan(this->EvaluateNode(node.left, x, parameters) * DegreesToRadians);
  }
  return 0.0;
}

FormulaParser::FormulaParser(const std::string& formula, unsigned int numberOfParameters)
  : m_Formula(formula)
  , m_NumberOfParameters(numberOfParameters)
  , m_Expression(std::make_shared<FormulaExpression>())
{
}

// The parser object lives only for this call; the expression is shared, so it outlives the parser.
// Leading blanks are skipped before the empty check, so a formula of spaces also counts as empty.
std::shared_ptr<const FormulaExpression> FormulaParser::Parse(const std::string& formula,
                                                              unsigned int numberOfParameters)
{
  FormulaParser parser(formula, numberOfParameters);
  parser.SkipBlanks();
  if (parser.m_Position == formula.size())
    parser.Fail(0, "the formula is empty");
  const int root = parser.ParseExpression();
  parser.SkipBlanks();
  // ParseExpression stops at the first character it cannot use, so leftover text has to be refused
  // here. There is no implied multiplication: "2x" reads the 2, stops at x and fails at position
  // 2.
  if (parser.m_Position != formula.size())
    parser.Fail(parser.m_Position, std::string("unexpected '") + formula[parser.m_Position] + "'");
  parser.m_Expression->m_Root = root;
  return parser.m_Expression;
}

// Does not return: ParsePrimary relies on that, as it ends in a call to this method without a
// return value. Positions count from 0 inside the parser and from 1 in the message.
void FormulaParser::Fail(std::size_t position, const std::string& reason) const
{
  vrexThrow() << "Invalid formula \"" << m_Formula << "\" at position " << position + 1 << ": " << reason << ".";
}

void FormulaParser::SkipBlanks()
{
  while (m_Position < m_Formula.size() && std::isspace(static_cast<unsigned char>(m_Formula[m_Position])))
    ++m_Position;
}

// Appends a node and returns its index. Indices stay valid when the node vector grows, which
// references into it would not. A negative child index stands for an absent operand.
int FormulaParser::Add(FormulaExpression::Operation operation, int left, int right)
{
  FormulaExpression::Node node;
  node.operation = operation;
  node.left = left;
  node.right = right;
  for (const int child : { left, right })
    if (child >= 0)
      node.depth = std::max(node.depth, m_Expression->m_Nodes[static_cast<std::size_t>(child)].depth + 1);
  // Limits the recursion of EvaluateNode, which the nesting count in ParseUnary cannot do:
  // "x+x+x+..." is parsed in a loop without nesting, yet each further term puts the tree so far
  // one level deeper on the left.
  if (node.depth > MaximumDepth)
    this->Fail(m_Position, "the formula nests deeper than " + std::to_string(MaximumDepth) + " levels");
  m_Expression->m_Nodes.push_back(node);
  return static_cast<int>(m_Expression->m_Nodes.size() - 1);
}

// Folding each new term into the left operand groups from the left: 8-3-2 becomes (8-3)-2 = 3, not
// 8-(3-2) = 7. Operands come from ParseTerm, so products bind tighter than sums.
int FormulaParser::ParseExpression()
{
  int left = this->ParseTerm();
  for (;;)
  {
    this->SkipBlanks();
    if (m_Position >= m_Formula.size() || (m_Formula[m_Position] != '+' && m_Formula[m_Position] != '-'))
      return left;
    const auto operation = m_Formula[m_Position] == '+' ? FormulaExpression::Operation::Add
                                                        : FormulaExpression::Operation::Subtract;
    ++m_Position;
    const int right = this->ParseTerm();
    left = this->Add(operation, left, right);
  }
}

// Groups from the left like ParseExpression, so 8/4/2 is (8/4)/2 = 1. Operands come from
// ParseUnary, which is why a sign may follow the operator, as in 2*-3.
int FormulaParser::ParseTerm()
{
  int left = this->ParseUnary();
  for (;;)
  {
    this->SkipBlanks();
    if (m_Position >= m_Formula.size() || (m_Formula[m_Position] != '*' && m_Formula[m_Position] != '/'))
      return left;
    const auto operation = m_Formula[m_Position] == '*' ? FormulaExpression::Operation::Multiply
                                                        : FormulaExpression::Operation::Divide;
    ++m_Position;
    const int right = this->ParseUnary();
    left = this->Add(operation, left, right);
  }
}

int FormulaParser::ParseUnary()
{
  // Every level of recursion passes here; bound it before the stack is.
  struct NestingGuard
  {
    unsigned int& nesting;
    // Runs on return and on a throw alike, so the count reflects the calls currently open and
    // operands side by side do not add up.
    ~NestingGuard() { --nesting; }
  } guard{ ++m_Nesting };
  if (m_Nesting > MaximumDepth)
    this->Fail(m_Position, "the formula nests deeper than " + std::to_string(MaximumDepth) + " levels");
  this->SkipBlanks();
  if (m_Position < m_Formula.size() && (m_Formula[m_Position] == '+' || m_Formula[m_Position] == '-'))
  {
    const bool negate = m_Formula[m_Position] == '-';
    ++m_Position;
    // The sign applies to a whole power, because the operand reaches ParsePower before the
    // negation is added: -x^2 is -(x^2), so x = 3 gives -9. Repeated signs such as --x recurse
    // here; a plus adds no node.
    const int operand = this->ParseUnary();
    return negate ? this->Add(FormulaExpression::Operation::Negate, operand) : operand;
  }
  return this->ParsePower();
}

int FormulaParser::ParsePower()
{
  const int base = this->ParsePrimary();
  this->SkipBlanks();
  if (m_Position < m_Formula.size() && m_Formula[m_Position] == '^')
  {
    ++m_Position;
    // Reading the exponent through ParseUnary allows 2^-1 and groups powers from the right: 2^3^2
    // is 2^(3^2) = 512, not 64.
    const int exponent = this->ParseUnary();
    return this->Add(FormulaExpression::Operation::Power, base, exponent);
  }
  return base;
}

// Reads one operand: a parenthesised expression, a number, x, a parameter letter or a function
// call. Each branch leaves the position just behind what it consumed, which the callers need to
// find the next operator.
int FormulaParser::ParsePrimary()
{
  using Operation = FormulaExpression::Operation;
  this->SkipBlanks();
  if (m_Position >= m_Formula.size())
    this->Fail(m_Position, "the formula ends where an operand is expected");
  const std::size_t start = m_Position;
  const char c = m_Formula[m_Position];
  if (c == '(')
  {
    ++m_Position;
    // Parentheses get no node of their own; the grouping is kept by the shape of the tree, as the
    // inner root becomes the operand.
    const int inner = this->ParseExpression();
    this->SkipBlanks();
    if (m_Position >= m_Formula.size() || m_Formula[m_Position] != ')')
      this->Fail(m_Position, "')' expected");
    ++m_Position;
    return inner;
  }
  if (std::isdigit(static_cast<unsigned char>(c)) || c == '.')
  {
    // Scan the number by hand, so that exactly "digits[.digits][e[+-]digits]"
    // is accepted, then convert it locale-independently.
    std::size_t end = m_Position;
    // Set by digits on either side of the point, so "1." and ".5" pass while a lone "." is
    // refused.
    bool digits = false;
    while (end < m_Formula.size() && std::isdigit(static_cast<unsigned char>(m_Formula[end])))
      ++end, digits = true;
    if (end < m_Formula.size() && m_Formula[end] == '.')
    {
      ++end;
      while (end < m_Formula.size() && std::isdigit(static_cast<unsigned char>(m_Formula[end])))
        ++end, digits = true;
    }
    if (!digits)
      this->Fail(start, "a number needs digits");
    if (end < m_Formula.size() && (m_Formula[end] == 'e' || m_Formula[end] == 'E'))
    {
      // An e right after a number is taken as the start of its exponent, so "2e" and "2exp(x)"
      // fail here rather than at the name. A separate index keeps the end in place for the error
      // position until digits are found.
      std::size_t exponent = end + 1;
      if (exponent < m_Formula.size() && (m_Formula[exponent] == '+' || m_Formula[exponent] == '-'))
        ++exponent;
      if (exponent >= m_Formula.size() || !std::isdigit(static_cast<unsigned char>(m_Formula[exponent])))
        this->Fail(end, "the exponent of a number needs digits");
      while (exponent < m_Formula.size() && std::isdigit(static_cast<unsigned char>(m_Formula[exponent])))
        ++exponent;
      end = exponent;
    }
    double value = 0.0;
    const char* first = m_Formula.data() + start;
    const auto result = std::from_chars(first, m_Formula.data() + end, value);
    // Also catches numbers a double cannot hold, such as 1e999, which match the pattern but make
    // the conversion report an error.
    if (result.ec != std::errc() || result.ptr != m_Formula.data() + end)
      this->Fail(start, "the number cannot be read");
    m_Position = end;
    const int node = this->Add(Operation::Constant);
    // The node is looked up by index after Add, since appending may have moved the vector's
    // storage.
    m_Expression->m_Nodes[static_cast<std::size_t>(node)].value = value;
    return node;
  }
  if (IsIdentifierStart(c))
  {
    std::size_t end = m_Position;
    while (end < m_Formula.size() && IsIdentifierChar(m_Formula[end]))
      ++end;
    // The full identifier is taken before it is compared, so "sind" is never read as sin followed
    // by d, and "ab" is an unknown name rather than a product.
    const std::string name = m_Formula.substr(m_Position, end - m_Position);
    m_Position = end;
    if (name == "x")
      return this->Add(Operation::Variable);
    // Letters map to positions in the parameter array: a is 0, c is 2. With three parameters d is
    // refused. A lone e is the fifth parameter, not Euler's number.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'j')
    {
      const unsigned int index = static_cast<unsigned int>(name[0] - 'a');
      if (index >= m_NumberOfParameters)
        this->Fail(start, "parameter '" + name + "' is beyond the " + std::to_string(m_NumberOfParameters) +
                            " parameter(s) of the model");
      const int node = this->Add(Operation::Parameter);
      m_Expression->m_Nodes[static_cast<std::size_t>(node)].index = index;
      return node;
    }
    static const std::pair<const char*, Operation> functions[] = {
      { "abs", Operation::Abs },         { "exp", Operation::Exp },         { "sin", Operation::Sin },
      { "cos", Operation::Cos },         { "tan", Operation::Tan },         { "sind", Operation::SinDegrees },
      { "cosd", Operation::CosDegrees }, { "tand", Operation::TanDegrees },
    };
    for (const auto& function : functions)
    {
      if (name != function.first)
        continue;
      // Blanks may stand between the function name and its parenthesis, but the parenthesis itself
      // is required: "sin x" fails.
      this->SkipBlanks();
      if (m_Position >= m_Formula.size() || m_Formula[m_Position] != '(')
        this->Fail(m_Position, "'(' expected after the function '" + name + "'");
      ++m_Position;
      const int argument = this->ParseExpression();
      this->SkipBlanks();
      if (m_Position >= m_Formula.size() || m_Formula[m_Position] != ')')
        this->Fail(m_Position, "')' expected");
      ++m_Position;
      return this->Add(function.second, argument);
    }
    this->Fail(start, "unknown name '" + name + "'");
  }
  this->Fail(start, std::string("unexpected '") + c + "'");
}
} // namespace vrex
