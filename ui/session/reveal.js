// With "Symbol only" the target staff is hidden: the chord is found from its name and
// inversion. It shows once the chord has had a verdict, and while the peek key is held.

export function targetStaffShown({ symbolOnly, verdictGiven, revealKeyHeld }) {
  return !symbolOnly || verdictGiven || revealKeyHeld;
}
