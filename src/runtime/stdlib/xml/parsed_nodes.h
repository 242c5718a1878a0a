#pragma once

// Parsed nodes, kept lean. A parsed document has a node for every piece of
// its markup, and most of them are never looked at one by one, so a parsed
// node stores in its field table only what it refers to or cannot work out
// (its tag name, text, attribute store, children, parent and document),
// shares its class with the nodes of its kind in the document until a
// script asks for the class itself, and works out the rest when asked: its
// id from its number, its local name and namespace from its name and the
// namespace declarations in force, its attribute objects from its
// attribute store, and its parse-time siblings from its parent's child
// list. Its table is completed, in the order every node shows, as soon as
// anything outside this module reads, writes or lists its fields by name.
//
// What this relies on, kept by prepare_pending_write: a pending node whose
// table lacks the sibling fields sits in its parent's child list where the
// parser put it, so its neighbours there are its parse-time siblings (a
// list is about to change, or its node to complete, only after the
// neighbours of the pending children it lists are written down); and its
// attribute store is as parsed until its attribute objects are made.

#include "runtime/stdlib/xml/nodes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tevo::stdlib::xml {

using ScopeRef = std::shared_ptr<const NamespaceScope>;

// What the nodes of one parse share, held by their document.
struct ParsedDocument final : HeapObject {
    // The runtime's empty lists, for the fields a node leaves out.
    Value empty_array;
    Value empty_pair_list;
    // The namespace declarations in force from each node number on (a run
    // of numbers shares one), in number order.
    std::vector<std::pair<uint32_t, ScopeRef>> scopes;

    const NamespaceScope& scope_of(uint32_t number) const;
};

// The classes a parse shares among its nodes, one per kind.
struct SharedNodeClasses {
    Ref<UserClassValue> document;
    Ref<UserClassValue> element;
    Ref<UserClassValue> text;
    Ref<UserClassValue> comment;

    SharedNodeClasses();
    const Ref<UserClassValue>& of(NodeKind kind) const;
};

// A parsed node with `stored` as its table so far and `number` as its
// place in the parse.
Value new_parsed_node(const Ref<UserClassValue>& shared_class, uint32_t number,
                      size_t stored_fields);

// The kind of a pending node.
NodeKind pending_node_kind(const ObjectValue& node);

// A field a pending node does not store, worked out.
Value derived_field(const Value& node, Symbol name);

// The attribute objects of a pending node, made and stored on first use.
const Value& pending_attribute_list(const Value& node);

// Readies a pending node for this module to write the field: the fields
// this module writes keep the table pending, any other completes it.
void prepare_pending_write(const Value& node, Symbol name);

} // namespace tevo::stdlib::xml
