// A string of fixed capacity N (at most 255): assignment and appending cut to N, as the
// program's length-prefixed strings do. Capacities are behaviour: a value is cut, never
// grown beyond them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// Holds text of at most N characters in a std::string. Constructors and assignments keep only the
// first N characters and both appends stop at the room left, so Length() never passes N and a cut
// is not reported to the caller. Views, references and pointers handed out refer to the string
// inside, so a later change or the object's end can invalidate them.
template <size_t N> class BoundedString {
    static_assert(N >= 1 && N <= 255, "capacity 1 to 255");

  public:
    BoundedString() = default;
    BoundedString(std::string_view text) : text_(text.substr(0, N)) {}
    // The pointer must not be null, since the view counts characters up to the terminating zero.
    BoundedString(const char* text) : BoundedString(std::string_view(text)) {}
    BoundedString(const std::string& text) : BoundedString(std::string_view(text)) {}
    template <size_t M>
    BoundedString(const BoundedString<M>& other) : BoundedString(other.View()) {}

    BoundedString& operator=(std::string_view text) { return Assign(text); }
    BoundedString& operator=(const char* text) { return Assign(text); }
    BoundedString& operator=(const std::string& text) { return Assign(text); }
    template <size_t M> BoundedString& operator=(const BoundedString<M>& other) {
        return Assign(other.View());
    }

    BoundedString& Assign(std::string_view text) {
        text_.assign(text.data(), std::min(text.size(), N));
        return *this;
    }
    BoundedString& operator+=(std::string_view text) {
        // The length never exceeds N, so the subtraction cannot wrap. With N = 5 and "abc" held,
        // adding "xyz" takes two characters and gives "abcxy".
        if (text_.size() < N)
            text_.append(text.substr(0, N - text_.size()));
        return *this;
    }
    BoundedString& operator+=(char c) {
        // A full string drops the character.
        if (text_.size() < N)
            text_.push_back(c);
        return *this;
    }

    static constexpr size_t Capacity() { return N; }
    size_t Length() const { return text_.size(); }
    bool Empty() const { return text_.empty(); }
    void Clear() { text_.clear(); }
    void Truncate(size_t length) {
        // Only shortens: without the test, resize would pad a shorter string with zero characters,
        // possibly beyond N.
        if (length < text_.size())
            text_.resize(length);
    }
    // The index is not checked and must be below Length(); writing through the reference cannot
    // change the length.
    char operator[](size_t i) const { return text_[i]; }
    char& operator[](size_t i) { return text_[i]; }

    std::string_view View() const { return text_; }
    const std::string& Str() const { return text_; }
    const char* CStr() const { return text_.c_str(); }
    operator std::string_view() const { return text_; }

    // The other side is not cut, so a text longer than N never compares equal, even when its first
    // N characters match.
    friend bool operator==(const BoundedString& a, std::string_view b) { return a.View() == b; }
    template <size_t M> bool operator==(const BoundedString<M>& b) const {
        return View() == b.View();
    }

  private:
    std::string text_;
};

// Concatenation gives a plain std::string; the receiver cuts it to its own capacity.
template <size_t N> std::string operator+(const BoundedString<N>& a, std::string_view b) {
    return std::string(a.View()) + std::string(b);
}
template <size_t N> std::string operator+(std::string_view a, const BoundedString<N>& b) {
    return std::string(a) + std::string(b.View());
}
template <size_t N, size_t M>
std::string operator+(const BoundedString<N>& a, const BoundedString<M>& b) {
    return std::string(a.View()) + std::string(b.View());
}
