// Loads are not cancelled, so an older answer may arrive after a newer load began: each load takes
// a ticket and shows its answer only while its ticket is the latest.
export function createLatestLoad() {
  let latest = 0;
  return {
    begin: () => ++latest,
    isLatest: (ticket) => ticket === latest,
  };
}
