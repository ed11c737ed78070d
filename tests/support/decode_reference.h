// Test-side models of compressed members, written apart from the decoder and
// the encoder so that neither can agree with the tests by sharing a mistake:
// - RefTree: the adaptive code as linked nodes (each knows its two children,
//   its parent and where it stands in the sibling order);
// - RefStreamWriter: builds members symbol by symbol with RefTree and keeps
//   the bytes they decode to.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

class RefTree {
public:
  static const int kSymbols = 314;
  static const int kNodes = 2 * kSymbols - 1;

  RefTree() { reset(); }

  void reset() {
    nodes.assign(kNodes, Node());
    order.clear();
    for (int s = 0; s < kSymbols; s++) {
      nodes[s].weight = 1;
      nodes[s].symbol = s;
      leafOf[s] = s;
      order.push_back(s);
    }
    for (int id = kSymbols; id < kNodes; id++) {
      const int i = 2 * (id - kSymbols);
      makeInternal(id, order[i], order[i + 1]);
      order.push_back(id);
    }
    renumber();
  }

  // The code of a symbol, first bit first.
  std::vector<int> code(int symbol) const {
    std::vector<int> bits;
    for (int n = leafOf[symbol]; n != root(); n = nodes[n].parent) {
      const Node &up = nodes[nodes[n].parent];
      bits.push_back(up.kid[1] == n ? 1 : 0);
    }
    std::reverse(bits.begin(), bits.end());
    return bits;
  }

  int depth(int symbol) const { return (int)code(symbol).size(); }

  // Walks down from the root; next() gives one bit.
  template <class NextBit> int decode(NextBit next) const {
    int n = root();
    while (nodes[n].symbol < 0)
      n = nodes[n].kid[next()];
    return nodes[n].symbol;
  }

  void count(int symbol) {
    if (nodes[root()].weight >= 32768)
      rebuild();
    int n = leafOf[symbol];
    for (;;) {
      int last = nodes[n].pos;
      while (last + 1 < kNodes &&
             nodes[order[last + 1]].weight == nodes[n].weight)
        last++;
      if (last != nodes[n].pos)
        swapPlaces(n, order[last]);
      nodes[n].weight++;
      if (n == root())
        return;
      n = nodes[n].parent;
    }
  }

  // The tree as the decoder's three arrays hold it.
  void toArrays(std::vector<uint16_t> &frequency, std::vector<uint16_t> &child,
                std::vector<uint16_t> &parent) const {
    frequency.assign(kNodes, 0);
    child.assign(kNodes, 0);
    parent.assign(kNodes + kSymbols, 0);
    for (int p = 0; p < kNodes; p++) {
      const Node &n = nodes[order[p]];
      frequency[p] = (uint16_t)n.weight;
      child[p] =
          (uint16_t)(n.symbol >= 0 ? kNodes + n.symbol : nodes[n.kid[0]].pos);
      parent[p] = (uint16_t)(order[p] == root() ? 0 : nodes[n.parent].pos);
    }
    for (int s = 0; s < kSymbols; s++)
      parent[kNodes + s] = (uint16_t)nodes[leafOf[s]].pos;
  }

private:
  struct Node {
    uint32_t weight = 0;
    int symbol = -1; // -1 for an internal node
    int kid[2] = {-1, -1};
    int parent = -1;
    int pos = 0; // where it stands in order
  };
  std::vector<Node> nodes;
  std::vector<int> order; // node ids by rising weight, siblings side by side
  int leafOf[kSymbols];

  int root() const { return order.back(); }

  void makeInternal(int id, int a, int b) {
    nodes[id].symbol = -1;
    nodes[id].kid[0] = a;
    nodes[id].kid[1] = b;
    nodes[id].weight = nodes[a].weight + nodes[b].weight;
    nodes[a].parent = nodes[b].parent = id;
  }

  void renumber() {
    for (int p = 0; p < (int)order.size(); p++)
      nodes[order[p]].pos = p;
  }

  // Two subtrees of equal weight trade places in the order and under their
  // parents.
  void swapPlaces(int a, int b) {
    const int pa = nodes[a].parent, pb = nodes[b].parent;
    int &slotA = nodes[pa].kid[nodes[pa].kid[1] == a];
    int &slotB = nodes[pb].kid[nodes[pb].kid[1] == b];
    slotA = b;
    slotB = a;
    std::swap(nodes[a].parent, nodes[b].parent);
    std::swap(order[nodes[a].pos], order[nodes[b].pos]);
    std::swap(nodes[a].pos, nodes[b].pos);
  }

  // Halved leaves in their order, then a Huffman construction that puts each
  // new node behind every node of a weight not above its own.
  void rebuild() {
    std::vector<int> leaves;
    for (int id : order)
      if (nodes[id].symbol >= 0) {
        nodes[id].weight = (nodes[id].weight + 1) / 2;
        leaves.push_back(id);
      }
    order = leaves;
    int nextId = 0;
    std::vector<int> internalIds;
    for (int id = 0; id < kNodes; id++)
      if (nodes[id].symbol < 0)
        internalIds.push_back(id);
    for (size_t i = 0; order.size() < (size_t)kNodes; i += 2) {
      const int id = internalIds[nextId++];
      makeInternal(id, order[i], order[i + 1]);
      auto at = order.end();
      while (nodes[*(at - 1)].weight > nodes[id].weight)
        --at;
      order.insert(at, id);
    }
    nodes[root()].parent = -1;
    renumber();
  }
};

// Collects bits, first bit at the top of each byte; the last byte is filled
// up with zero bits.
struct RefBits {
  std::vector<uint8_t> bytes;
  size_t bitCount = 0;
  void put(int bit) {
    if (bitCount % 8 == 0)
      bytes.push_back(0);
    if (bit)
      bytes.back() |= (uint8_t)(0x80 >> (bitCount % 8));
    bitCount++;
  }
  void put(unsigned value, int width) {
    for (int i = width - 1; i >= 0; i--)
      put((int)(value >> i) & 1);
  }
};

// The prefix code of a position's upper 6 bits, from its table: within each
// row the codes count up from the row's first code.
inline void refPositionCode(unsigned upper, unsigned &code, int &width) {
  static const struct {
    unsigned firstUpper, firstCode;
    int width;
  } rows[] = {{0, 0, 3},   {1, 2, 4},   {4, 10, 5},
              {12, 36, 6}, {24, 96, 7}, {48, 240, 8}};
  int r = 5;
  while (upper < rows[r].firstUpper)
    r--;
  code = rows[r].firstCode + (upper - rows[r].firstUpper);
  width = rows[r].width;
}

// Builds a member symbol by symbol and keeps the bytes it decodes to
// (matches included that reach outside what the member wrote: the caller
// says what the window holds there).
class RefStreamWriter {
public:
  RefBits bits;
  std::vector<uint8_t> output; // every byte the decoder stores
  RefTree tree;
  size_t symbols = 0;

  void literal(uint8_t byte) {
    symbol(byte);
    output.push_back(byte);
  }

  // position 0 repeats the last byte stored; earlier bytes than the member's
  // own come from `before`, the window as it stood (its last 60 bytes being
  // the spaces).
  void match(int length, unsigned position, const uint8_t *before = nullptr) {
    symbol(256 + length - 3);
    unsigned code;
    int width;
    refPositionCode(position >> 6, code, width);
    bits.put(code, width);
    bits.put(position & 63, 6);
    for (int k = 0; k < length; k++) {
      const long src = (long)output.size() - (long)position - 1;
      output.push_back(src >= 0 ? output[src] : preset(src, before));
    }
  }

  // How far back a match may reach in a well-formed member: the member's
  // own bytes and the 60 spaces, 4096 bytes at most.
  unsigned maxPosition() const {
    return (unsigned)std::min<size_t>(output.size() + 60, 4096) - 1;
  }

private:
  void symbol(int s) {
    for (int b : tree.code(s))
      bits.put(b);
    tree.count(s);
    symbols++;
  }
  // src from -4096 to -1: the window index (src mod 4096).
  static uint8_t preset(long src, const uint8_t *before) {
    if (src >= -60)
      return ' ';
    return before ? before[4096 + src] : 0;
  }
};

// Random well-formed members; literals from a small alphabet so that matches
// are common enough to look like real data.
inline RefStreamWriter randomMember(std::mt19937 &rng, size_t outputSize,
                                    bool exactEnd = true) {
  RefStreamWriter w;
  while (w.output.size() < outputSize) {
    const size_t left = outputSize - w.output.size();
    const unsigned kind = rng() % 8;
    if (kind < 3 || left < 3) {
      w.literal((uint8_t)(rng() % 4 == 0 ? rng() : 'a' + rng() % 6));
    } else {
      int length = 3 + (int)(rng() % 58);
      if (exactEnd && (size_t)length > left)
        length = (int)left;
      const unsigned maxPos = w.maxPosition();
      unsigned pos =
          rng() % 4 ? rng() % std::min(maxPos + 1, 64u) : rng() % (maxPos + 1);
      w.match(length, pos);
    }
  }
  return w;
}
