// Superseding of unfinished work. An open (or a page render) takes a token; every continuation
// after a wait asks whether its token is still the newest and, if not, stops without touching
// the reader. A counter is enough: tokens are only ever compared for equality with the latest.

/** A fresh sequence; each `begin()` supersedes every token handed out before it. */
export function createSupersedeSequence() {
  let latest = 0;
  return {
    begin() {
      latest += 1;
      return latest;
    },
    isCurrent(token) {
      return token === latest;
    },
    get latest() {
      return latest;
    },
  };
}

// The sequence of document opens, shared by `loadFile` and the loaders it starts.
const opens = createSupersedeSequence();

/** Starts a new open; the token it returns identifies that open to its continuations. */
export function beginOpen() {
  return opens.begin();
}

/** The token of the newest open. */
export function currentOpen() {
  return opens.latest;
}

/** True while no newer open has begun since `token` was taken. */
export function isCurrentOpen(token) {
  return opens.isCurrent(token);
}
