import { AppShell } from "./AppShell";

export function App() {
  return <AppShell />;
}

export default App;
