// Readers of numbers and truths that run nothing, chosen once a node and
// its operands are lowered. Each is made for its operator and for where
// its operands' numbers lie (a literal, a slot, a reader of its own), so
// index arithmetic and a chain of element tests read straight through,
// without asking at every node what kind of node comes next. A reader that
// meets anything else (a slot not holding a number, an index outside its
// Array) gives up having changed nothing, and the node is evaluated.

#include "front/operator_kernels.h"
#include "runtime/collection/array.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/value/records.h"
#include "runtime/value/text_positions.h"

#include <type_traits>

namespace tevo::lowered {

using ast::as;

namespace {

// Where an operand's number lies.
enum class Lies : uint8_t { Literal, Slot, Read };

template <Lies where>
[[gnu::always_inline]] inline bool operand_number(const Expr& operand, Frame& frame,
                                                  double& number) {
    if constexpr (where == Lies::Literal) {
        number = operand.number;
        return true;
    } else if constexpr (where == Lies::Slot) {
        if (!frame.slots) [[unlikely]]
            return false;
        const Value& held = frame.slots[operand.slot];
        if (!held.is_number()) [[unlikely]]
            return false;
        number = held.as_number();
        return true;
    } else {
        return operand.read_number(operand, frame, number);
    }
}

template <Lies left, Lies right>
[[gnu::always_inline]] inline bool operand_numbers(const Expr& node, Frame& frame, double& first,
                                                   double& second) {
    return operand_number<left>(*node.first, frame, first) &&
           operand_number<right>(*node.second, frame, second);
}

// Where an operand's number lies, if it may be read running nothing.
std::optional<Lies> where_number_lies(const Expr& operand) {
    if (operand.number_at == Expr::NumberAt::Literal)
        return Lies::Literal;
    if (operand.number_at == Expr::NumberAt::Slot)
        return Lies::Slot;
    if (operand.read_number)
        return Lies::Read;
    return std::nullopt;
}

template <typename Body>
auto with_lies(Lies where, Body body) {
    switch (where) {
    case Lies::Literal: return body(std::integral_constant<Lies, Lies::Literal>());
    case Lies::Slot: return body(std::integral_constant<Lies, Lies::Slot>());
    default: return body(std::integral_constant<Lies, Lies::Read>());
    }
}

// The reader `Reader<left, right>` made for where two operands lie; null
// where either may not be read running nothing.
template <template <Lies, Lies> class Reader>
auto reader_for(const Expr& node) -> decltype(&Reader<Lies::Slot, Lies::Slot>::read) {
    std::optional<Lies> left = where_number_lies(*node.first);
    std::optional<Lies> right = where_number_lies(*node.second);
    if (!left || !right)
        return nullptr;
    return with_lies(*left, [&](auto first) {
        return with_lies(*right, [&](auto second) {
            return &Reader<decltype(first)::value, decltype(second)::value>::read;
        });
    });
}

// An element of an Array a local in its slot holds (in its shared cell),
// at an index inside it; null for anything else.
template <Lies index>
[[gnu::always_inline]] inline const Value* element_held_by_local(const Expr& node, Frame& frame) {
    if (!frame.slots) [[unlikely]]
        return nullptr;
    const Value& held = frame.slots[node.first->slot];
    if (!held.is(Kind::Cell)) [[unlikely]]
        return nullptr;
    const Value& array = cell_content(held);
    double at;
    if (!array.is(Kind::Array) || !operand_number<index>(*node.second, frame, at)) [[unlikely]]
        return nullptr;
    const ArrayItems& items = array_items(array);
    int64_t position = runtime::position_of(at);
    if (position < 0 || static_cast<uint64_t>(position) >= items.size()) [[unlikely]]
        return nullptr;
    return &items[static_cast<size_t>(position)];
}

// ...holding a number.
template <Lies index>
bool element_of_local(const Expr& node, Frame& frame, double& number) {
    const Value* element = element_held_by_local<index>(node, frame);
    if (!element || !element->is_number()) [[unlikely]]
        return false;
    number = element->as_number();
    return true;
}

// The truth of an element a condition reads, where the element is a
// scalar: its truth is the value's own and runs nothing.
[[gnu::always_inline]] inline std::optional<bool> scalar_truth(const Value* element) {
    if (!element || !is_scalar_kind(element->kind())) [[unlikely]]
        return std::nullopt;
    return element->is(Kind::Boolean) ? element->as_boolean() : element->is_truthy();
}

template <Lies index>
std::optional<bool> element_truth_of_local(const Expr& node, Frame& frame) {
    return scalar_truth(element_held_by_local<index>(node, frame));
}

std::optional<bool> element_truth_running_nothing(const Expr& node, Frame& frame) {
    return scalar_truth(element_running_nothing(node, frame));
}

// A reader of an element: the one `for_local` chooses for where the index
// lies when the Array is a local's, `anywhere` for one found otherwise.
template <typename Reader, typename ForLocal>
Reader element_reader_of(const Expr& node, Reader anywhere, ForLocal for_local) {
    if (node.first->op != Op::Local)
        return anywhere;
    std::optional<Lies> index = where_number_lies(*node.second);
    if (!index)
        return nullptr;
    return with_lies(*index, for_local);
}

NumberReader element_reader(const Expr& node) {
    return element_reader_of<NumberReader>(
        node, element_number_running_nothing,
        [](auto where) -> NumberReader { return &element_of_local<decltype(where)::value>; });
}

TruthReader element_truth_reader(const Expr& node) {
    return element_reader_of<TruthReader>(
        node, element_truth_running_nothing,
        [](auto where) -> TruthReader { return &element_truth_of_local<decltype(where)::value>; });
}

// A kernel's number on two operands' numbers, for where they lie.
template <typename Kernel>
struct OnNumbers {
    template <Lies left, Lies right>
    struct Of {
        static bool read(const Expr& node, Frame& frame, double& number) {
            double first;
            double second;
            if (!operand_numbers<left, right>(node, frame, first, second))
                return false;
            number = Kernel::of(first, second);
            return true;
        }
    };
};

// ...and its truth.
template <typename Kernel>
struct TruthOnNumbers {
    template <Lies left, Lies right>
    struct Of {
        static std::optional<bool> read(const Expr& node, Frame& frame) {
            double first;
            double second;
            if (!operand_numbers<left, right>(node, frame, first, second))
                return std::nullopt;
            return Kernel::of(first, second);
        }
    };
};

// The reader of a kernel made for each of the operators, for `op`; null
// for any other operator.
template <template <typename> class On, template <BinaryOp> class Kernel, BinaryOp... ops>
auto reader_for_operator(const Expr& node, BinaryOp op) {
    decltype(reader_for<On<Kernel<BinaryOp::Add>>::template Of>(node)) reader = nullptr;
    ((op == ops ? reader = reader_for<On<Kernel<ops>>::template Of>(node) : reader), ...);
    return reader;
}

template <BinaryOp op>
struct ArithmeticKernel {
    static double of(double left, double right) { return arithmetic_number(op, left, right); }
};

template <BinaryOp op>
struct OrderKernel {
    static bool of(double left, double right) { return numeric_order_holds(op, left, right); }
};

// Two numbers are equal in every equality family exactly when == holds.
template <BinaryOp op>
struct EqualityKernel {
    static bool of(double left, double right) {
        return (left == right) != (op == BinaryOp::NumericNotEqual);
    }
};

template <BinaryOp op>
struct BitsKernel {
    static double of(double left, double right) { return runtime::bitwise_number(op, left, right); }
};

// A shift, whose count may be refused, reads through the general reader.
NumberReader bits_reader(const Expr& node) {
    NumberReader reader =
        reader_for_operator<OnNumbers, BitsKernel, BinaryOp::BitAnd, BinaryOp::BitOr,
                            BinaryOp::BitXor>(node, node.binary_op);
    return reader ? reader : bits_running_nothing;
}

template <Lies where>
bool negated_number(const Expr& node, Frame& frame, double& number) {
    if (!operand_number<where>(*node.first, frame, number))
        return false;
    number = -number;
    return true;
}

NumberReader negation_reader(const Expr& node) {
    std::optional<Lies> operand = where_number_lies(*node.first);
    if (!operand)
        return nullptr;
    return with_lies(*operand, [](auto where) -> NumberReader {
        return &negated_number<decltype(where)::value>;
    });
}

NumberReader arithmetic_reader(const Expr& node) {
    return reader_for_operator<OnNumbers, ArithmeticKernel, BinaryOp::Add, BinaryOp::Subtract,
                               BinaryOp::Multiply, BinaryOp::Divide, BinaryOp::Modulo,
                               BinaryOp::Power>(node, node.binary_op);
}

TruthReader order_reader(const Expr& node) {
    return reader_for_operator<TruthOnNumbers, OrderKernel, BinaryOp::Less, BinaryOp::Greater,
                               BinaryOp::LessEqual, BinaryOp::GreaterEqual>(node, node.binary_op);
}

// An equality's operator is its source's; the negated ones of both
// families read as one.
TruthReader equality_reader(const Expr& node) {
    BinaryOp op = as<ast::Binary>(node.source)->op;
    bool negated = op == BinaryOp::StrictNotEqual || op == BinaryOp::NumericNotEqual;
    return reader_for_operator<TruthOnNumbers, EqualityKernel, BinaryOp::NumericEqual,
                               BinaryOp::NumericNotEqual>(node, negated ? BinaryOp::NumericNotEqual
                                                                        : BinaryOp::NumericEqual);
}

// `and` and `or` on two conditions that may be read: the left one read,
// and the right one where the left does not decide.
template <bool is_or>
std::optional<bool> chain_truth(const Expr& node, Frame& frame) {
    std::optional<bool> left = node.first->read_truth(*node.first, frame);
    if (!left || *left == is_or)
        return left;
    return node.second->read_truth(*node.second, frame);
}

TruthReader chain_reader(const Expr& node) {
    if (!node.first->read_truth || !node.second->read_truth)
        return nullptr;
    if (node.binary_op == BinaryOp::Or)
        return chain_truth<true>;
    return node.binary_op == BinaryOp::And ? chain_truth<false> : nullptr;
}

// `name.length()` on an Array a local holds in its slot, or a free name
// where it was found before (in its shared cell), which the call answers
// there.
bool length_at_hand(const Expr& node, Frame& frame, double& number) {
    const Value* held = name_value_at_hand(*node.first, frame);
    if (!held || !held->is(Kind::Cell) || !cell_content(*held).is(Kind::Array)) [[unlikely]]
        return false;
    number = static_cast<double>(collection::element_count(cell_content(*held)));
    return true;
}

} // namespace

void choose_readers(Expr& node) {
    switch (row(node.op).readers) {
    case Readers::None: break;
    case Readers::Arithmetic: node.read_number = arithmetic_reader(node); break;
    case Readers::Order: node.read_truth = order_reader(node); break;
    case Readers::Equality: node.read_truth = equality_reader(node); break;
    case Readers::Chain: node.read_truth = chain_reader(node); break;
    case Readers::Bits: node.read_number = bits_reader(node); break;
    case Readers::Negation: node.read_number = negation_reader(node); break;
    case Readers::Element:
        if (node.number_at == Expr::NumberAt::Element) {
            node.read_number = element_reader(node);
            node.read_truth = element_truth_reader(node);
        }
        break;
    case Readers::Length:
        if (node.array_method == Expr::ArrayMethod::Length && node.arguments.empty())
            node.read_number = length_at_hand;
        break;
    }
}

} // namespace tevo::lowered
