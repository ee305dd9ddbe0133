import { type ComponentType, type ReactNode, Suspense } from "react";
import { Navigate, Route, Routes, useLocation } from "react-router";
import { AppErrorBoundary } from "../bug-report/AppErrorBoundary";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { type PageSlot, shellSlots } from "../slots";
import { PageFilterControl } from "../../ui/widgets/page-filter";

export interface AppRoutesProps {
  isProjectConnected: boolean;
  defaultRoute: string;
}

// A page whose subsystem has not arrived yet: an empty panel, not a stand-in page.
function RouteEmptyState() {
  return <PageContainer data-testid="route-empty" />;
}

function page(slot: PageSlot): ReactNode {
  const Page: ComponentType | undefined = shellSlots.pages[slot];
  // A page's chunk arrives after the shell has painted; its place stays empty meanwhile.
  return Page ? (
    <Suspense fallback={null}>
      <Page />
    </Suspense>
  ) : (
    <RouteEmptyState />
  );
}

/** The route table of one tab; each page sits in a boundary that clears when the tab's path changes. */
export function AppRoutes({ isProjectConnected, defaultRoute }: AppRoutesProps) {
  const { pathname } = useLocation();
  const guard = (scope: string, element: ReactNode) => (
    <AppErrorBoundary scope={scope} resetKeys={[pathname]}>
      {element}
    </AppErrorBoundary>
  );
  const settings = guard("route-settings", <PageContainer className="overflow-hidden">{page("settings")}</PageContainer>);
  const mutations = guard("route-mutations", page("mutations"));

  if (!isProjectConnected) {
    return (
      <Routes>
        <Route path="/settings" element={settings} />
        <Route path="/mutations" element={mutations} />
        <Route path="*" element={<Navigate to="/settings" replace />} />
      </Routes>
    );
  }

  const functions = guard("route-functions", page("functions"));
  const queues = guard("route-queues", page("queues"));
  const storageBrowser = guard("route-storage", page("storageBrowser"));
  const FirestoreLayout = shellSlots.pages.firestoreLayout;
  return (
    <>
      <PageFilterControl />
      <Routes>
        <Route path="/settings" element={settings} />
        <Route path="/mutations" element={mutations} />
        <Route path="/" element={<Navigate to={defaultRoute} replace />} />
        <Route path="/auth/*" element={guard("route-auth", page("authUsers"))} />
        <Route path="/firestore" element={guard("route-firestore", page("firestoreIndexRedirect"))} />
        {FirestoreLayout ? (
          <Route
            path="/firestore/:databaseId"
            element={guard(
              "route-firestore",
              <Suspense fallback={null}>
                <FirestoreLayout />
              </Suspense>,
            )}
          >
            <Route index element={page("firestoreDatabaseRedirect")} />
            <Route path="requests" element={page("firestoreRequests")} />
            <Route path="indexes" element={page("firestoreIndexes")} />
            <Route path="data/*" element={page("firestoreData")} />
            <Route path="data" element={page("firestoreData")} />
          </Route>
        ) : (
          <Route path="/firestore/:databaseId/*" element={guard("route-firestore", <RouteEmptyState />)} />
        )}
        <Route path="/functions" element={functions} />
        <Route path="/functions/call" element={functions} />
        <Route path="/functions/call/:functionName" element={functions} />
        <Route path="/functions/push/:functionName" element={functions} />
        <Route path="/functions/trigger/:functionName" element={functions} />
        <Route path="/queues" element={queues} />
        <Route path="/queues/push/:queueName" element={queues} />
        <Route path="/storage" element={guard("route-storage", page("storageIndexRedirect"))} />
        <Route path="/storage/:bucket/*" element={storageBrowser} />
        <Route path="/storage/:bucket" element={storageBrowser} />
        <Route path="/logs" element={guard("route-logs", page("logs"))} />
        <Route path="*" element={<Navigate to={defaultRoute} replace />} />
      </Routes>
    </>
  );
}
