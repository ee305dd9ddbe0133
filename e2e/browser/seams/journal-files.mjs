// The journal's file writer in a plain test page: entries stay in the page for the test to read.
window.tarnelJournal = [];
export async function appendJournalEntry(entry) {
  window.tarnelJournal.push(JSON.parse(JSON.stringify(entry)));
}
